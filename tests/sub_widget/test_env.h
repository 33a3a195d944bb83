#pragma once
// The dialog tests run in one private working folder (the one my_var was
// made for), with every logger writing "name|LEVEL|message" lines to a file.
#include <QPixmap>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <opencv2/core/mat.hpp>

namespace subw_test {

namespace fs = std::filesystem;

fs::path work_dir();
// Log lines written since `mark` (a value of log_mark()).
size_t log_mark();
std::vector<std::string> log_since(size_t mark);
bool log_has(size_t mark, const std::string& line);

// Frame i is a solid picture whose red channel is i (mod 256).
std::vector<cv::Mat> numbered_frames(int n, int size = 50);
// The number of the frame a label shows; -1 when it shows nothing.
int frame_number(const QPixmap& pm);

// Runs the event loop until `done` holds or `ms` of real time have passed.
bool pump_until(const std::function<bool()>& done, int ms = 10000);

}  // namespace subw_test
