// What the machine asks of the host's presentation. The front end implements it.
#pragma once

extern "C" {
// 1 while the presentation fast-forwards.
int psx_presentation_fast_forward(void);
}
