#include "ui_tables/version_log_doc.h"

#include <stdexcept>
#include <vector>

namespace ui_tables {

namespace {

using Json = nlohmann::ordered_json;

const Json& member(const Json& obj, const char* name, const std::string& where) {
    if (!obj.is_object()) throw std::runtime_error(where + " is not an object");
    const auto it = obj.find(name);
    if (it == obj.end()) throw std::runtime_error(where + " has no " + name);
    return *it;
}

std::string text_of(const Json& v, const std::string& what) {
    if (!v.is_string()) throw std::runtime_error(what + " is not a text");
    return v.get<std::string>();
}

bool truth_of(const Json& v, const std::string& what) {
    if (v.is_boolean()) return v.get<bool>();
    if (v.is_number()) return v.get<double>() != 0.0;
    throw std::runtime_error(what + " is not a truth value");
}

void replace_all(std::string& s, const std::string& from, const std::string& to) {
    std::size_t pos = 0;
    while ((pos = s.find(from, pos)) != std::string::npos) {
        s.replace(pos, from.size(), to);
        pos += to.size();
    }
}

}  // namespace

std::string version_log_markdown(const Json& manifest, bool cpu_only) {
    const Json& list = member(manifest, "VERSION_LIST", "version manifest");
    if (!list.is_object()) throw std::runtime_error("VERSION_LIST is not an object");
    if (list.empty()) return "### This is first version, no log";

    std::vector<std::string> versions;
    for (const auto& item : list.items()) versions.push_back(item.key());

    std::string doc;
    for (auto v = versions.rbegin(); v != versions.rend(); ++v) {
        const std::string& ver = *v;
        doc += "### v" + ver + "\n";
        const char* flavour = cpu_only ? "CPU" : "GPU";
        const Json& build = member(list.at(ver), flavour, "version " + ver);
        const bool exist = truth_of(member(build, "exist", ver + " " + flavour), "exist");
        if (cpu_only) {
            if (exist) {
                std::string date = text_of(member(build, "build_date", ver), "build_date");
                replace_all(date, "_", "/");
                replace_all(date, "-", "  ");
                const std::string info = text_of(member(build, "VERSION_INFO", ver), "VERSION_INFO");
                doc += "- 發布日期 : " + date + "\n";
                doc += "- 更新內容 :\n";
                std::size_t start = 0;
                for (;;) {
                    const std::size_t nl = info.find('\n', start);
                    doc += "  " + info.substr(start, nl == std::string::npos ? std::string::npos : nl - start) + "\n";
                    if (nl == std::string::npos) break;
                    start = nl + 1;
                }
            }
            doc += "\n&nbsp;\n";
        } else if (exist) {
            doc += "- 發布日期 : " + text_of(member(build, "build_date", ver), "build_date") + "\n";
            doc += "- 更新內容 : " + text_of(member(build, "VERSION_INFO", ver), "VERSION_INFO") + "\n";
        }
    }
    return doc;
}

std::string version_manifest_url(const std::string& root_url, const std::string& app_name,
                                 const std::string& version_ctrl_dir_name, const std::string& version_json_name) {
    return root_url + "/" + app_name + "/" + version_ctrl_dir_name + "/" + version_json_name;
}

UserMessage version_log_failed_message(const std::string& now_language) {
    if (now_language == "zh-TW") return {"錯誤", "無法取得版本紀錄, 請確認網路連線後再試一次"};
    return {"ERROR", "Cannot get the version log, please check the network connection and try again"};
}

UserMessage version_log_no_address_message(const std::string& now_language) {
    if (now_language == "zh-TW") return {"提示", "此安裝沒有設定更新位址, 無法取得版本紀錄"};
    return {"INFO", "No update address is installed, so the version log cannot be fetched"};
}

}  // namespace ui_tables
