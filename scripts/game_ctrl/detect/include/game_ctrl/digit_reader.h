#pragma once
// The quick-slot count reader: a TorchScript sequence model over a small
// picture, decoded greedily (best index per step, repeats collapsed, blanks
// dropped). The library's headers stay in the source file.
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

// The model's alphabet: index 0 the blank " ", 1..10 the digits, 11 "N".
const std::vector<std::string>& default_digit_char_list();

// Greedy decode of a [steps][classes] score matrix (row-major). Index 0 is
// the blank. Throws std::invalid_argument when classes != chars.size().
std::string ctc_greedy_decode(const float* scores, int steps, int classes,
                              const std::vector<std::string>& chars);
// The same from the best index of each step.
std::string ctc_collapse(const std::vector<int>& best, const std::vector<std::string>& chars);

class DigitReader {
public:
    // device "cpu" or "cuda:0"; threads <= 0 leaves one intra-op thread
    // (the crops are tiny). Throws ModelError naming the file.
    explicit DigitReader(const std::string& path, const std::string& device = "cpu",
                         int threads = 1,
                         std::vector<std::string> chars = default_digit_char_list());
    ~DigitReader();
    DigitReader(const DigitReader&) = delete;
    DigitReader& operator=(const DigitReader&) = delete;

    // Text read from a BGR 8-bit crop already scaled to the model's size;
    // possibly empty. Throws std::invalid_argument for an empty crop and
    // ModelError when the model's output does not fit the alphabet.
    std::string digit_detect(const cv::Mat& bgr_crop) const;

    // Rows y..y+h-1, columns x..x+w-1 of `frame`, scaled bilinearly to
    // resize_w x resize_h. Throws std::out_of_range when the area leaves the frame.
    static cv::Mat prepare_crop(const cv::Mat& frame, int x, int y, int w, int h,
                                int resize_w, int resize_h);

    const std::string& device() const { return device_; }
    const std::vector<std::string>& chars() const { return chars_; }

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::string device_;
    std::vector<std::string> chars_;
};
