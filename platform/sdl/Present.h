// Present: which way the SDL window shows its picture (SDL's renderer on a GPU, the
// window's own framebuffer on a software rasteriser, FramebufferPresenter.h).
#pragma once

#include <string>

namespace vd {

enum class TPresentPath { Renderer, Framebuffer };

// The path for this machine: VALDRUNE_PRESENT=renderer or =framebuffer forces one;
// otherwise the framebuffer when OpenGL is missing or its driver a software rasteriser
// (asked of a hidden probe window). Needs SDL's video started.
TPresentPath ChoosePresentPath();

// The name GL gives for its renderer through a hidden probe window; empty when no GL
// context can be made.
std::string ProbeGlRenderer();
// True for the names of Mesa's software rasterisers.
bool IsSoftwareGlRenderer(const std::string& name);

}  // namespace vd
