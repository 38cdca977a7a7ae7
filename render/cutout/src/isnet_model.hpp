#pragma once
// The ISNet network as OpenCV runs it: photo in, subject probability map out.
#include <opencv2/core.hpp>
#include <opencv2/dnn.hpp>
#include <string>

#include "morlix/render/image.hpp"
#include "morlix/render/result.hpp"

namespace morlix::render::cutout {

class IsnetModel {
 public:
  static Result<IsnetModel> load(const std::string& path);

  // Sigmoid map (CV_32F, input_size x input_size, values in [0, 1]) for the photo
  // stretched to the square network input. Not safe to call from two threads at once.
  cv::Mat probability(const RgbaImage& photo, int input_size);
  // The same for a ready NCHW input blob.
  cv::Mat forward(const cv::Mat& blob);

 private:
  explicit IsnetModel(cv::dnn::Net net) : net_(std::move(net)) {}
  cv::dnn::Net net_;
};

// The network's input: RGB stretched to size x size, (x - 128) / 256, NCHW float.
cv::Mat make_input_blob(const RgbaImage& photo, int input_size);

}  // namespace morlix::render::cutout
