// Command handlers named in the command table; each family file defines its own.
#pragma once

extern "C" {
void handle_ping(int id, const char* line);
}
