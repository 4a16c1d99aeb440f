#pragma once
// CPU stand-ins for shaders that are assets elsewhere: a real Gaussian blur, invert and threshold,
// a recording pass-through, and the pipeline's own post-processing.
#include <memory>
#include <string>
#include <vector>

#include "engine/render/material.h"

namespace engine::render {

// The blur: a separable 9-tap Gaussian, taps at 0, ±1, ..., ±4 times "_offsets" source texels,
// read bilinearly with clamped edges, horizontally then vertically; the source is first
// resampled bilinearly to the destination's size.
inline constexpr float kBlurWeights[5] = {0.2270270270f, 0.1945945946f, 0.1216216216f, 0.0540540541f, 0.0162162162f};
inline constexpr const char* kBlurShader = "Engine/StandIn/GaussianBlur";
// Invert: rgb' = rgb + (1 - 2 rgb) × "_amount"; alpha kept.
inline constexpr const char* kInvertShader = "Engine/StandIn/Invert";
// Threshold: luminance (0.2126, 0.7152, 0.0722) at or above "_range" is kept ("_clip" 0) or made
// white ("_clip" 1), below it black; mixed with the input by "_amount".
inline constexpr const char* kThresholdShader = "Engine/StandIn/Threshold";

void RegisterStandInShaders();
// A shader that copies its source and records the values it received.
std::shared_ptr<Shader> RegisterPassThroughShader(const std::string& name);
// The pipeline's post-processing stand-in: post exposure (× 2^"_PostExposure") and contrast
// ("_Contrast" in −100..100, around mid grey); bloom's intensity is only received.
std::shared_ptr<Shader> PipelinePostProcessShader();

// What the recording stand-ins received, oldest first; bounded.
struct ShaderCall {
  std::string shader;
  PropertySet values;
  int width, height;
};
class ShaderRecorder {
 public:
  static ShaderRecorder& Get();
  void Add(const ShaderInput& in);
  const std::vector<ShaderCall>& calls() const { return calls_; }
  int64_t dropped() const { return dropped_; }
  void Clear() { calls_.clear(); dropped_ = 0; }
  size_t capacity = 4096;

 private:
  std::vector<ShaderCall> calls_;
  int64_t dropped_ = 0;
};

}  // namespace engine::render
