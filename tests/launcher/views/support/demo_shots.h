// Shots of launcher-demo under a private X server, and what tells a drawn view
// from the empty frame: the frame's header, footer and backdrop alone make
// dozens of colours, so a colour count proves nothing.
#pragma once
#include <string>
#include <vector>

#include "tests/support/png_stored_reader.h"
#include "tests/support/private_x.h"
#include "tests/support/tool_run.h"

namespace view_test {

// The demo with `args` running `script`, in the emptied folder `dir`.
kelvane_test::ToolRun run_demo(kelvane_test::PrivateXServer& x, const std::string& dir,
                               const std::vector<std::string>& args, const std::string& script);
// The frame with no view drawn (a view number no page has), `width` x
// `height`; empty pixels when the demo failed. Shot once per size in a test
// program unless `fresh`.
kelvane_test::StoredPng empty_frame_shot(kelvane_test::PrivateXServer& x, int width, int height, bool fresh = false);
// Pixels of the view's body (between the header and the footer) that differ
// from the same place of `empty`; -1 when the sizes differ.
long body_pixels_drawn(const kelvane_test::StoredPng& shot, const kelvane_test::StoredPng& empty);

}  // namespace view_test
