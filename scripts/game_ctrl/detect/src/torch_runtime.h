#pragma once
// The seam between the detection library and LibTorch. LibTorch is large
// (about half a second and 150 MB to load), so it lives in its own shared
// library, libdm_torch_models.so, opened the first time a TorchScript model
// is needed rather than when the program starts. Nothing here includes a
// LibTorch header.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace torch_rt {

// One loaded TorchScript module.
class Model {
public:
    virtual ~Model() = default;
    // Runs the module on one float tensor of `shape` (data in row-major
    // order) and returns its first output tensor as float data on the CPU,
    // with that tensor's shape in `out_shape`. Throws std::runtime_error.
    virtual std::vector<float> forward(const float* input, const std::vector<std::int64_t>& shape,
                                       std::vector<std::int64_t>& out_shape) = 0;
};

class Runtime {
public:
    virtual ~Runtime() = default;
    virtual bool cuda_available() = 0;
    // Loads a TorchScript file's `bytes` (read from `path`, which names it in
    // errors) on `device` ("cpu", "cuda:0"). `threads` > 0
    // sets LibTorch's intra-op thread count. When `config_txt` is given, the
    // file's "config.txt" extra entry is read into it. Throws
    // std::invalid_argument for a bad or unavailable device and
    // std::runtime_error for a file that does not load.
    virtual std::unique_ptr<Model> load(const std::string& bytes, const std::string& path, const std::string& device,
                                        int threads, std::string* config_txt) = 0;
};

// The module's entry point (extern "C", looked up by name).
using EntryPoint = Runtime* (*)();
inline constexpr const char* kEntryPoint = "dm_torch_runtime";
inline constexpr const char* kLibraryName = "dm_torch_models";

// Opens the library on first use (thread-safe). Throws ModelError naming
// the library file when it cannot be opened.
Runtime& runtime();

}  // namespace torch_rt
