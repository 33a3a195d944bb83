#include "zip_fixture.h"

#include <iconv.h>
#include <sys/stat.h>
#include <zip.h>

#include <stdexcept>

#include "cloud_server.h"

namespace cloud_test {

void make_zip(const std::filesystem::path& file, const std::vector<ZipEntry>& entries) {
    zipFile zf = zipOpen64(file.string().c_str(), APPEND_STATUS_CREATE);
    if (!zf) throw std::runtime_error("cannot create " + file.string());
    for (const auto& e : entries) {
        zip_fileinfo zi{};
        const bool dir = !e.name.empty() && e.name.back() == '/';
        unsigned mode = e.symlink ? (S_IFLNK | 0777) : dir ? (S_IFDIR | 0755) : (S_IFREG | 0644);
        zi.external_fa = static_cast<uLong>(mode) << 16;
        if (zipOpenNewFileInZip4_64(zf, e.name.c_str(), &zi, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6, 0,
                                    -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, (3 << 8) | 20,
                                    e.utf8_flag ? 0x800 : 0, 0) != ZIP_OK)
            throw std::runtime_error("cannot add " + e.name);
        if (!e.content.empty()) zipWriteInFileInZip(zf, e.content.data(), static_cast<unsigned>(e.content.size()));
        zipCloseFileInZip(zf);
    }
    zipClose(zf, nullptr);
}

std::string make_zip_bytes(const std::vector<ZipEntry>& entries) {
    const auto dir = make_temp_dir("zip");
    make_zip(dir / "a.zip", entries);
    std::string bytes = read_file(dir / "a.zip");
    std::filesystem::remove_all(dir);
    return bytes;
}

std::string big5(const std::string& utf8) {
    iconv_t cd = iconv_open("BIG5", "UTF-8");
    std::string out(utf8.size() * 2 + 8, '\0');
    char* src = const_cast<char*>(utf8.data());
    size_t left = utf8.size();
    char* dst = out.data();
    size_t room = out.size();
    if (iconv(cd, &src, &left, &dst, &room) == static_cast<size_t>(-1)) throw std::runtime_error("no Big5 form");
    iconv_close(cd);
    out.resize(out.size() - room);
    return out;
}

}  // namespace cloud_test
