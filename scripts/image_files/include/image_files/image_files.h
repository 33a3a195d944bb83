#pragma once

#include <string>
#include <vector>

#include <opencv2/core.hpp>

// Picture files through libdm_image_codecs.so, loaded on first use. Same
// meaning as cv::imread / cv::imwrite / cv::imencode; a codec library that
// cannot be loaded throws std::runtime_error naming the file.
namespace image_files {

cv::Mat imread(const std::string& file, int flags);
bool imwrite(const std::string& file, const cv::Mat& img, const std::vector<int>& params = {});
bool imencode(const std::string& ext, const cv::Mat& img, std::vector<uchar>& buf, const std::vector<int>& params = {});

// What the shared library exports (one table, found by name).
struct Codecs {
    cv::Mat (*imread)(const std::string& file, int flags);
    bool (*imwrite)(const std::string& file, const cv::Mat& img, const std::vector<int>& params);
    bool (*imencode)(const std::string& ext, const cv::Mat& img, std::vector<uchar>& buf,
                     const std::vector<int>& params);
};

}  // namespace image_files
