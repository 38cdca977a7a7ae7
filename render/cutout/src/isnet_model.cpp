#include "isnet_model.hpp"

#include <filesystem>
#include <opencv2/imgproc.hpp>

namespace morlix::render::cutout {

Result<IsnetModel> IsnetModel::load(const std::string& path) {
  std::error_code ec;
  if (path.empty() || !std::filesystem::is_regular_file(path, ec)) {
    return fail(ErrorCode::engine_unavailable,
                "The cut-out model is missing at '" + path + "'; run the set-up command.");
  }
  try {
    cv::dnn::Net net = cv::dnn::readNetFromONNX(path);
    if (net.empty())
      return fail(ErrorCode::engine_unavailable,
                  "The cut-out model at '" + path + "' holds no network.");
    net.setPreferableBackend(cv::dnn::DNN_BACKEND_OPENCV);
    net.setPreferableTarget(cv::dnn::DNN_TARGET_CPU);
    return IsnetModel(std::move(net));
  } catch (const cv::Exception& e) {
    return fail(ErrorCode::engine_unavailable,
                "The cut-out model at '" + path + "' could not be loaded: " + e.msg);
  }
}

cv::Mat make_input_blob(const RgbaImage& photo, int input_size) {
  // The photo's buffer is only read; OpenCV wants a non-const pointer for the header.
  const cv::Mat rgba(photo.height, photo.width, CV_8UC4,
                     const_cast<std::uint8_t*>(photo.pixels.data()), photo.stride());
  cv::Mat rgb;
  cv::cvtColor(rgba, rgb, cv::COLOR_RGBA2RGB);
  // Channels already in RGB order, so no swap; mean is subtracted before scaling.
  return cv::dnn::blobFromImage(rgb, 1.0 / 256.0, cv::Size(input_size, input_size),
                                cv::Scalar(128.0, 128.0, 128.0), /*swapRB=*/false,
                                /*crop=*/false, CV_32F);
}

cv::Mat IsnetModel::probability(const RgbaImage& photo, int input_size) {
  return forward(make_input_blob(photo, input_size));
}

cv::Mat IsnetModel::forward(const cv::Mat& blob) {
  net_.setInput(blob);
  cv::Mat out = net_.forward("output");
  // 1 x 1 x S x S -> S x S, copied so the network may reuse its buffer.
  return cv::Mat(out.size[2], out.size[3], CV_32F, out.ptr<float>()).clone();
}

}  // namespace morlix::render::cutout
