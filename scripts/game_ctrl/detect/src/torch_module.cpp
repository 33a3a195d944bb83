// libdm_torch_models.so: the only code that includes LibTorch's headers.
// The detection library opens it when a TorchScript model is first needed.
#include <sstream>
#include <stdexcept>
#include <unordered_map>

#include <ATen/Parallel.h>
#include <torch/csrc/jit/api/module.h>
#include <torch/cuda.h>
#include <torch/script.h>

#include "torch_runtime.h"

namespace {

torch::Device parse_device(const std::string& device, const std::string& path) {
    try {
        torch::Device d(device);
        if (d.is_cuda() && !torch::cuda::is_available())
            throw std::invalid_argument("no CUDA device for " + path + " (device " + device + ")");
        return d;
    } catch (const c10::Error&) {
        throw std::invalid_argument("bad device \"" + device + "\" for " + path);
    }
}

// First tensor of a module's result (a tensor or a tuple/list starting with one).
torch::Tensor first_tensor(const torch::IValue& v) {
    if (v.isTensor()) return v.toTensor();
    if (v.isTuple() && !v.toTupleRef().elements().empty()) return first_tensor(v.toTupleRef().elements()[0]);
    if (v.isList() && v.toListRef().size() > 0) return first_tensor(v.toListRef()[0]);
    throw std::runtime_error("model returned no tensor");
}

class TorchModel final : public torch_rt::Model {
public:
    TorchModel(torch::jit::script::Module m, torch::Device d) : module_(std::move(m)), device_(d) {}

    std::vector<float> forward(const float* input, const std::vector<std::int64_t>& shape,
                               std::vector<std::int64_t>& out_shape) override {
        try {
            c10::InferenceMode guard;
            // from_blob does not own the data; the caller keeps it alive for the call.
            torch::Tensor x = torch::from_blob(const_cast<float*>(input), shape, torch::kFloat32).to(device_);
            torch::Tensor out = first_tensor(module_.forward({x})).to(torch::kCPU, torch::kFloat32).contiguous();
            out_shape.assign(out.sizes().begin(), out.sizes().end());
            const float* p = out.data_ptr<float>();
            return std::vector<float>(p, p + out.numel());
        } catch (const c10::Error& e) {
            throw std::runtime_error(e.what_without_backtrace());
        }
    }

private:
    torch::jit::script::Module module_;
    torch::Device device_;
};

class TorchRuntime final : public torch_rt::Runtime {
public:
    bool cuda_available() override {
        try {
            return torch::cuda::is_available();
        } catch (...) {
            return false;
        }
    }

    std::unique_ptr<torch_rt::Model> load(const std::string& bytes, const std::string& path, const std::string& device,
                                          int threads, std::string* config_txt) override {
        torch::Device d = parse_device(device, path);
        if (threads > 0) at::set_num_threads(threads);
        try {
            std::unordered_map<std::string, std::string> extra;
            if (config_txt) extra.emplace("config.txt", "");
            std::istringstream in(bytes);
            torch::jit::script::Module m = torch::jit::load(in, d, extra);
            m.eval();
            if (d.is_cpu()) {
                // Frozen and fused for inference: about a tenth faster on the
                // digit model, same outputs. A module that cannot be frozen
                // runs as loaded.
                try {
                    m = torch::jit::optimize_for_inference(m);
                } catch (const c10::Error&) {
                }
            }
            if (config_txt) *config_txt = extra["config.txt"];
            return std::make_unique<TorchModel>(std::move(m), d);
        } catch (const c10::Error& e) {
            throw std::runtime_error(e.what_without_backtrace());
        }
    }
};

}  // namespace

extern "C" __attribute__((visibility("default"))) torch_rt::Runtime* dm_torch_runtime() {
    static TorchRuntime runtime;
    return &runtime;
}
