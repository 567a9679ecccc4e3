#pragma once
// Links that the user follows in embedded frames and that lead away from the
// site leave the application through a page channel of their own: the frame
// script posts them there, where no page listener can see them.
#include <functional>
#include <string>

namespace orbitdesk {

// The channel's name; the frame script is given it as one of its values.
inline constexpr const char* frame_link_channel_name = "lumoFrameLink";

// The handler of the channel for a window whose frame script holds `proof`
// (see page_scripts): a text made of the proof followed by an address opens
// that address with the desktop's handler, when the opener's address rule
// admits it. Any other text comes from page code, which may post on the
// channel too, and is dropped.
std::function<void(const std::string& text)> frame_link_handler(std::string proof);

}  // namespace orbitdesk
