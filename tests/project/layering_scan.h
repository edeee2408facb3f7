// The reader behind the layering test: which floor a folder stands on, what a
// source file includes, and which functions it declares at file scope. It reads
// C++ as text, well enough for this tree's own sources; it is no compiler.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace layering {

// Top folder -> floor index, lowest first, read from the fenced "floors" block
// of docs/layout.md (one floor a line, the folders of one floor side by side).
// Empty when the block is missing.
std::map<std::string, int> parse_floors(std::string_view markdown);

struct Include {
    std::string path;  // as written between the quotes or the angle brackets
    int line = 0;
    bool angled = false;  // written <path>
};

// The includes of a file, quoted and angled, outside comments.
std::vector<Include> includes_of(std::string_view source);

struct Declaration {
    std::string name;       // qualified from the global namespace: "::f", "::a::b::f"
    int line = 0;           // line of the name
    bool internal = false;  // static, or inside an unnamed namespace
    bool defined = false;   // the declaration has a body
    std::string scope;      // an extern variable's namespace at namespace scope: "", "::a::b"
};

// Every function the file declares or defines at namespace scope (class bodies,
// function bodies and initialisers are skipped).
std::vector<Declaration> functions_of(std::string_view source);

// Function prototypes written inside a function body (`void f(int);` in a
// block); calls, variables and statements are not reported.
std::vector<Declaration> body_prototypes_of(std::string_view source);

// Variables declared `extern`, at namespace scope or inside a body; `name` is
// the first declarator's, unqualified.
std::vector<Declaration> extern_variables_of(std::string_view source);

// Where a file reaches the run's settings record past its one writer: the
// record's own variable named, or run_settings()'s const cast away. `name`
// says which.
std::vector<Declaration> settings_record_writes_of(std::string_view source);

}  // namespace layering
