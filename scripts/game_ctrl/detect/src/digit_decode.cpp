// Greedy decoding of the digit model's per-step scores, and crop preparation.
#include <stdexcept>

#include <opencv2/imgproc.hpp>

#include "game_ctrl/digit_reader.h"

const std::vector<std::string>& default_digit_char_list() {
    static const std::vector<std::string> chars = {" ", "0", "1", "2", "3", "4",
                                                   "5", "6", "7", "8", "9", "N"};
    return chars;
}

std::string ctc_collapse(const std::vector<int>& best, const std::vector<std::string>& chars) {
    std::string text;
    int prev = -1;
    for (int k : best) {
        if (k < 0 || k >= static_cast<int>(chars.size()))
            throw std::invalid_argument("digit decode: index " + std::to_string(k) +
                                        " outside the alphabet");
        if (k != prev && k != 0) text += chars[k];
        prev = k;
    }
    return text;
}

std::string ctc_greedy_decode(const float* scores, int steps, int classes,
                              const std::vector<std::string>& chars) {
    if (classes != static_cast<int>(chars.size()))
        throw std::invalid_argument("digit decode: " + std::to_string(classes) +
                                    " scores per step for an alphabet of " +
                                    std::to_string(chars.size()));
    std::vector<int> best;
    best.reserve(steps > 0 ? steps : 0);
    for (int t = 0; t < steps; ++t) {
        const float* row = scores + static_cast<size_t>(t) * classes;
        int arg = 0;
        for (int c = 1; c < classes; ++c)
            if (row[c] > row[arg]) arg = c;  // first maximum wins
        best.push_back(arg);
    }
    return ctc_collapse(best, chars);
}

cv::Mat DigitReader::prepare_crop(const cv::Mat& frame, int x, int y, int w, int h, int resize_w,
                                  int resize_h) {
    if (w <= 0 || h <= 0 || resize_w <= 0 || resize_h <= 0)
        throw std::out_of_range("count area has no pixels");
    if (x < 0 || y < 0 || x + w > frame.cols || y + h > frame.rows)
        throw std::out_of_range("count area (" + std::to_string(x) + ", " + std::to_string(y) +
                                ", " + std::to_string(w) + " x " + std::to_string(h) +
                                ") leaves the " + std::to_string(frame.cols) + " x " +
                                std::to_string(frame.rows) + " frame");
    cv::Mat out;
    cv::resize(frame(cv::Rect(x, y, w, h)), out, cv::Size(resize_w, resize_h), 0, 0,
               cv::INTER_LINEAR);
    return out;
}
