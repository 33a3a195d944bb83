#pragma once
// Reading the `metadata_props` of an ONNX file without an ONNX library, and
// the class-name table stored there under "names".
#include <string>
#include <utility>
#include <vector>

namespace onnx_meta {

// Every (key, value) of the model's metadata, in file order. Throws
// ModelError (naming `path`) when the file is missing or not a well-formed
// model message.
std::vector<std::pair<std::string, std::string>> read_metadata(const std::string& path);
std::vector<std::pair<std::string, std::string>> read_metadata_bytes(const std::string& bytes,
                                                                     const std::string& what);

// Parses a dict literal such as "{0: 'person', 1: 'car'}" into names in
// class-id order. Keys must be 0..n-1 (any order). Throws std::invalid_argument.
std::vector<std::string> parse_names_literal(const std::string& text);

// The "names" table of an ONNX file. Throws ModelError naming the file.
std::vector<std::string> read_class_names(const std::string& path);

}  // namespace onnx_meta
