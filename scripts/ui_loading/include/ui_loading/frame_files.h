#pragma once
// Animation frame sets: every regular file of a folder, in file-name order,
// kept as its encoded bytes (decoded only when shown).
#include <QByteArray>
#include <string>
#include <vector>

namespace loading_frames {

// Regular files of `dir` sorted by file name (byte order). Sub-folders and
// other non-regular entries are skipped. A missing folder gives an empty list.
std::vector<std::string> list_frame_files(const std::string& dir);

// The contents of list_frame_files(dir), in that order. Throws
// std::runtime_error naming the file when one cannot be read.
std::vector<QByteArray> read_frame_set(const std::string& dir);

}  // namespace loading_frames
