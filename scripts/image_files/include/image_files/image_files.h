#pragma once

#include <string>
#include <vector>

#include <opencv2/core.hpp>

// Picture files through libdm_image_codecs.so, loaded on first use. Same
// meaning as cv::imread / cv::imwrite / cv::imencode; a codec library that
// cannot be loaded throws std::runtime_error naming the file.
namespace image_files {

// Reads the file's bytes itself (only a regular file, opened without
// waiting) and decodes them; an empty picture when the file cannot be read or
// decoded, with the reason in `why` when given.
cv::Mat imread(const std::string& file, int flags, std::string* why = nullptr);
bool imwrite(const std::string& file, const cv::Mat& img, const std::vector<int>& params = {});
bool imencode(const std::string& ext, const cv::Mat& img, std::vector<uchar>& buf, const std::vector<int>& params = {});

// What the shared library exports (one table, found by name).
struct Codecs {
    cv::Mat (*imdecode)(const std::vector<uchar>& buf, int flags);
    bool (*imwrite)(const std::string& file, const cv::Mat& img, const std::vector<int>& params);
    bool (*imencode)(const std::string& ext, const cv::Mat& img, std::vector<uchar>& buf,
                     const std::vector<int>& params);
};

}  // namespace image_files
