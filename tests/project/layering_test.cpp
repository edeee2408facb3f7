// The floors hold: no file includes a floor above its own, and no source file
// declares for itself a function a header already declares (such a prototype
// drifts from the header unseen, and hides which floor it reaches into). The
// floors are read from docs/layout.md, the page that explains them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/project/layering_scan.h"

namespace fs = std::filesystem;

namespace {

// Small literal sources first show that the scanner reports the right names and lines, then the
// same scanner runs over the real tree. The scanner tests flatten results into short strings and
// compare them with the lists in the case tables. The tree tests read the floors from the layout
// page, stop at once if that map is empty so that an unread page cannot pass for a tree without
// offenders, and scan the text of the files in the floors' folders. Offenders are gathered as
// lines of text, so a test fails once and shows its whole list.
std::string read_text(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    // A stream that failed to open inserts no characters, so an unreadable file comes back as an
    // empty string and not as an error.
    ss << in.rdbuf();
    return ss.str();
}

// ---- the reader on made-up sources ----

std::vector<std::string> described(const std::vector<layering::Declaration>& found) {
    std::vector<std::string> out;
    for (const auto& d : found)
        out.push_back(std::string(d.internal ? "internal " : "") + (d.defined ? "body " : "") + d.name + "@" +
                      std::to_string(d.line));
    return out;
}

// The result is compared as a whole, so order, count and line numbers matter, and an empty list
// demands that nothing is reported.
struct FunctionCase {
    const char* what;
    const char* source;
    std::vector<std::string> expected;
};

const FunctionCase k_function_cases[] = {
    {"a prototype", "void f(int a);\n", {"::f@1"}},
    {"a definition", "int g() { return 1; }\n", {"body ::g@1"}},
    {"a prototype over lines", "std::string\nlong_name(const char* a,\n          int b);\n", {"::long_name@2"}},
    {"an extern \"C\" block",
     "extern \"C\" {\nvoid c_one(void);\nint c_two(int);\n}\nvoid after();\n",
     {"::c_one@2", "::c_two@3", "::after@5"}},
    {"one extern \"C\" prototype",
     "extern \"C\" void c_three();\nextern \"C++\" { int d(); }\n",
     {"::c_three@1", "::d@2"}},
    {"namespaces",
     "namespace a { namespace b::c { void f(); }\nvoid g(); }\nvoid h();\n",
     {"::a::b::c::f@1", "::a::g@2", "::h@3"}},
    {"internal ones",
     "namespace { void hidden(); }\nstatic int helper(int);\nstatic void kept() {}\n",
     {"internal ::{anonymous}::hidden@1", "internal ::helper@2", "internal body ::kept@3"}},
    {"function-pointer variables and types",
     "void (*s_hook)(int);\nint (*s_table[4])(void);\nusing Fn = void (*)(int);\ntypedef int (*Cb)(int);\n"
     "std::function<void(int)> s_cb;\nvoid (&s_ref)(int) = f;\n",
     {}},
    {"friends and members stay in their class",
     "struct S {\n  friend void f(S&);\n  void m();\n  static int n();\n};\nvoid after();\n",
     {"::after@6"}},
    {"variables with arguments or initialisers",
     "static std::string s_x(\"a\");\nint g_n(0);\nauto lambda = [](int x) { return x; };\nconst int k = f(3);\n"
     "static Reg s_reg([] { void inner(); });\nbool g_on(true);\nstd::vector<int> g_v{1, 2};\n",
     {}},
    {"comments and literals",
     "// void in_comment();\n/* void\n block(); */\nconst char* s = \"void in_string();\";\nchar c = '(';\n"
     "const char* r = R\"x(void raw(); )\" )x\";\nvoid real();\n",
     {"::real@7"}},
    {"macros",
     "#define DECL(x) void x();\nDECL(y)\nTEST(Suite, Case) { int z(); }\nREGISTER(thing);\n"
     "#define LONG \\\n  void nope();\nvoid yes();\n",
     {"::yes@7"}},
    {"qualifiers and attributes",
     "int f() noexcept;\nauto g() -> int;\nvoid h() __attribute__((noreturn));\n[[nodiscard]] bool k(int);\n"
     "template <typename T> T pick(T a, T b);\nconst char* name(int) noexcept(true);\ndecltype(auto) d();\n"
     "void deleted(int) = delete;\n",
     {"::f@1", "::g@2", "::h@3", "::k@4", "::pick@5", "::name@6", "::d@7", "body ::deleted@8"}},
    {"operators",
     "bool operator==(const A& a, const A& b);\nvoid operator()(int);\nvoid Deleter::operator()(T* p) const { delete "
     "p; }\n",
     {"::operator==@1", "::operator()@2", "body ::Deleter::operator()@3"}},
    {"attribute macros around the declarator",
     "__attribute__((format(printf, 1, 2))) void logf(const char* f, ...);\n"
     "void wrapped(const char* f, ...) IM_FMTARGS(1);\nstatic __attribute__((noinline)) void guarded(int a,\n"
     "                                                 int b) {}\n",
     {"::logf@1", "::wrapped@2", "internal body ::guarded@3"}},
    {"qualified names", "void ns::f() {}\nint ::g();\nvoid Tpl<int>::m();\n", {"body ::ns::f@1", "::g@2"}},
    {"after classes, enums and bodies",
     "struct P { int x; };\nvoid a() {}\nvoid b();\nenum class E : int { one };\nvoid c();\nclass Q;\n"
     "namespace fs = std::filesystem;\nusing namespace std;\nstatic_assert(sizeof(int) == 4);\nvoid e();\n",
     {"body ::a@2", "::b@3", "::c@5", "::e@10"}},
    {"default arguments with braces",
     "void opt(Options o = {}, int n = 3);\nvoid after();\n",
     {"::opt@1", "::after@2"}},
    {"templates",
     "template <typename T, typename U = std::vector<int>>\nvoid tpl(T t);\ntemplate <> void tpl<int>(int);\n"
     "template void tpl<char>(char);\n",
     {"::tpl@2"}},
};

TEST(LayeringScan, FindsTheFunctionsASourceDeclares) {
    for (const FunctionCase& c : k_function_cases)
        EXPECT_EQ(described(layering::functions_of(c.source)), c.expected) << c.what;
}

struct IncludeCase {
    const char* what;
    const char* source;
    std::vector<std::string> expected;
};

// Overload for includes, chosen by the vector's element type. Angle brackets are put back and
// quotes are not, so the two ways of writing one path give different strings.
std::vector<std::string> described(const std::vector<layering::Include>& found) {
    std::vector<std::string> out;
    for (const auto& i : found)
        out.push_back((i.angled ? "<" + i.path + ">" : i.path) + "@" + std::to_string(i.line));
    return out;
}

const IncludeCase k_include_cases[] = {
    {"a quoted include", "#include \"a/b.h\"\n", {"a/b.h@1"}},
    {"spaces and a note", "  #  include   \"c.h\" // why\n", {"c.h@1"}},
    {"a system include", "#include <vector>\n", {"<vector>@1"}},
    {"a project path in angle brackets", "#include <frontend/boot.h>\n", {"<frontend/boot.h>@1"}},
    {"a path up the tree", "#include \"../../../frontend/boot.h\"\n", {"../../../frontend/boot.h@1"}},
    {"a commented include",
     "// #include \"commented.h\"\n/*\n#include \"in_block.h\"\n*/\n#include \"kept.h\"\n",
     {"kept.h@5"}},
    {"an include in a literal", "const char* s = \"#include \\\"str.h\\\"\";\n", {}},
    {"an include under a condition still counts", "#if 0\n#include \"off.h\"\n#endif\n", {"off.h@2"}},
    {"lines after a continued directive", "#define A \\\n  1\n#include \"later.h\"\n", {"later.h@3"}},
    {"another directive", "#include_next \"n.h\"\n#pragma once\n", {}},
    {"after a comment on its line", "/* why */ #include \"after_note.h\"\n", {"after_note.h@1"}},
};

TEST(LayeringScan, FindsTheIncludes) {
    for (const IncludeCase& c : k_include_cases)
        EXPECT_EQ(described(layering::includes_of(c.source)), c.expected) << c.what;
}

struct LocalCase {
    const char* what;
    const char* source;
    std::vector<std::string> prototypes;  // inside bodies
    std::vector<std::string> externs;     // extern variables anywhere
};

// One extern statement gives one entry, for its first declarator: "extern int32_t a, b;" yields
// a@3 and no b. A plain variable inside an extern "C" block is a definition and is not reported,
// nor is an extern with an initialiser. The statements row holds lines shaped much like
// prototypes, such as std::string s(name), where the argument is a variable and not a type.
const LocalCase k_local_cases[] = {
    {"a prototype in a body", "void f() {\n  void g(int);\n  g(1);\n}\n", {"::g@2"}, {}},
    {"prototypes of each shape",
     "namespace n { void f() {\n  int a();\n  bool b(void);\n  uint32_t c(uint32_t v);\n"
     "  const char* d(const Foo& f, int);\n} }\n",
     {"::n::a@2", "::n::b@3", "::n::c@4", "::n::d@5"},
     {}},
    {"statements are no prototypes",
     "void f() {\n  g();\n  if (x) g(y);\n  else stop();\n  std::string s(name);\n  std::lock_guard<std::mutex> "
     "l(m);\n  auto v = h(2);\n  return k(a * b);\n  case 1: go();\n  delete p;\n  Foo t(a, 3);\n"
     "  std::string n(reinterpret_cast<const char*>(p), len);\n  std::unique_ptr<T> u(new T);\n}\n",
     {},
     {}},
    {"an extern variable in a body", "void f() {\n  extern int s_count;\n}\n", {}, {"s_count@2"}},
    {"extern variables at namespace scope",
     "extern FramePacer s_frame_pacer;\nextern \"C\" {\nextern int32_t a, b;\nextern void* p[4];\n}\n"
     "extern \"C\" int c_var;\n",
     {},
     {"s_frame_pacer@1", "a@3", "p@4", "c_var@6"}},
    {"extern functions and templates are no variables",
     "extern void f(int);\nextern \"C\" void g();\nextern template class std::vector<int>;\n"
     "extern \"C\" {\nint defined_here;\n}\nextern const int k_defined = 0;\n",
     {},
     {}},
};

TEST(LayeringScan, FindsPrototypesInBodiesAndExternVariables) {
    for (const LocalCase& c : k_local_cases) {
        EXPECT_EQ(described(layering::body_prototypes_of(c.source)), c.prototypes) << c.what;
        std::vector<std::string> externs;
        for (const auto& d : layering::extern_variables_of(c.source))
            externs.push_back(d.name + "@" + std::to_string(d.line));
        EXPECT_EQ(externs, c.externs) << c.what;
    }
}

TEST(LayeringScan, NamesTheNamespaceOfAnExternVariable) {
    // Scope and name joined by "::" are the keys EveryVariableIsDeclaredInOneHeader groups by.
    // Nested namespaces add up to "::Kelvane::sw::c", while an extern "C" block adds nothing, so d
    // is "::d".
    const auto found = layering::extern_variables_of(
        "extern int a;\nnamespace Kelvane {\nextern int b;\nnamespace sw { extern int c; }\n}\n"
        "extern \"C\" {\nextern int d;\n}\n");
    std::vector<std::string> names;
    for (const auto& d : found) names.push_back(d.scope + "::" + d.name);
    EXPECT_EQ(names, (std::vector<std::string>{"::a", "::Kelvane::b", "::Kelvane::sw::c", "::d"}));
}

TEST(LayeringScan, FindsWritesPastTheSettingsRecordsWriter) {
    const struct {
        const char* what;
        const char* source;
        std::vector<int> lines;
    } cases[] = {
        {"the record named", "void f() {\n  g_run_settings.video.vsync = 0;\n}\n", {2}},
        {"const cast away", "void f() {\n  auto& s =\n const_cast<Kelvane::RunSettings&>(run_settings());\n}\n", {3}},
        {"a comment or a text", "// g_run_settings\nconst char* k = \"g_run_settings\";\n", {}},
        {"read and changed",
         "int f() {\n run_settings_change(0, [](Kelvane::RunSettings& s) { s.video.vsync = 1; });\n"
         " return run_settings().video.vsync;\n}\n",
         {}},
        {"another const cast", "void f(const int* p) { *const_cast<int*>(p) = 1; }\n", {}},
    };
    for (const auto& c : cases) {
        std::vector<int> lines;
        for (const auto& w : layering::settings_record_writes_of(c.source)) lines.push_back(w.line);
        EXPECT_EQ(lines, c.lines) << c.what;
    }
}

TEST(LayeringScan, ReadsTheFloorBlock) {
    // The page holds what the parser has to skip: prose that names floors, an empty line inside
    // the block and a second block. The empty line takes no index, so render is 1 and the debug
    // line is 2.
    const char* page =
        "# Layout\nfloors in prose: runtime\n\n```floors\nruntime generated\nrender\n\n  debug   ui\n```\n"
        "```floors\nignored\n```\n";
    const std::map<std::string, int> expected = {
        {"runtime", 0}, {"generated", 0}, {"render", 1}, {"debug", 2}, {"ui", 2}};
    EXPECT_EQ(layering::parse_floors(page), expected);
    EXPECT_TRUE(layering::parse_floors("no block here\n").empty());
}

// ---- the tree ----

const fs::path k_root = KELVANE_SOURCE_DIR;

// Parses the page anew on each call. An unreadable page gives empty text and so an empty map,
// which is why callers assert that the map is not empty before they use it.
std::map<std::string, int> tree_floors() { return layering::parse_floors(read_text(k_root / "docs/layout.md")); }

bool is_source(const fs::path& p) {
    const std::string e = p.extension().string();
    return e == ".h" || e == ".hpp" || e == ".cpp" || e == ".c" || e == ".inc";
}

// An .inc file passes is_source but not this, so it is held to the rules for source files: no
// extern variables and no repeated prototypes.
bool is_header(const fs::path& p) {
    const std::string e = p.extension().string();
    return e == ".h" || e == ".hpp";
}

// Every source file of the floors, relative to the root, in a stable order.
std::vector<fs::path> floor_files(const std::map<std::string, int>& floors) {
    std::vector<fs::path> files;
    for (const auto& [folder, floor] : floors) {
        (void)floor;
        // The iterator throws when the folder does not exist, so a wrong name on the page ends the
        // calling test; TheFloorListNamesFoldersThatExist tells which name it is.
        for (const auto& e : fs::recursive_directory_iterator(k_root / folder))
            if (e.is_regular_file() && is_source(e.path())) files.push_back(fs::relative(e.path(), k_root));
    }
    // Directory iteration has no fixed order. Sorting keeps the failure lists the same between
    // runs and settles which header is named when several declare one function.
    std::sort(files.begin(), files.end());
    return files;
}

// "render/effects/fg_capture.h" gives "render". Without a slash find returns npos and substr keeps
// the whole path, so "vector" stays "vector" and matches no floor unless one has that very name.
std::string top_folder(const std::string& path) { return path.substr(0, path.find('/')); }

std::string listed(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += "\n  " + l;
    return out;
}

TEST(Layering, TheFloorListNamesFoldersThatExist) {
    const auto floors = tree_floors();
    ASSERT_FALSE(floors.empty()) << "docs/layout.md has no ```floors block";
    for (const auto& [folder, floor] : floors)
        EXPECT_TRUE(fs::is_directory(k_root / folder)) << folder << " (floor " << floor << ") is no folder";
}

TEST(Layering, NoFileIncludesAHigherFloor) {
    const auto floors = tree_floors();
    ASSERT_FALSE(floors.empty());
    std::vector<std::string> offenders;
    for (const fs::path& file : floor_files(floors)) {
        // at() throws for an unknown key. It finds this one as long as the page lists plain
        // top-level folders, because top_folder returns just the first part of the path.
        const int own = floors.at(top_folder(file.generic_string()));
        for (const auto& inc : layering::includes_of(read_text(k_root / file))) {
            if (inc.angled) continue;  // NoIncludeHidesItsFloor
            const auto target = floors.find(top_folder(inc.path));
            // Folders that are no floor are passed over, and the same or a lower floor is allowed.
            // With runtime on 0 and render on 1, a runtime file including "render/x.h" is reported
            // because 1 > 0; the reverse is not.
            if (target != floors.end() && target->second > own)
                offenders.push_back(file.generic_string() + ":" + std::to_string(inc.line) + ": includes \"" +
                                    inc.path + "\"");
        }
    }
    EXPECT_TRUE(offenders.empty()) << offenders.size()
                                   << " includes reach a floor above their own file's:" << listed(offenders);
}

// An include written up the tree ("../x.h", "./x.h") or a project path in angle
// brackets escapes the floor check above, which reads the path's first folder.
TEST(Layering, NoIncludeHidesItsFloor) {
    const auto floors = tree_floors();
    ASSERT_FALSE(floors.empty());
    std::vector<std::string> offenders;
    for (const fs::path& file : floor_files(floors))
        for (const auto& inc : layering::includes_of(read_text(k_root / file))) {
            const std::string where = file.generic_string() + ":" + std::to_string(inc.line) + ": includes ";
            // rfind from position 0 can match at the start only, which makes it a prefix test. The
            // two find calls catch a step inside the path: "render/../ui/x.h" would otherwise be
            // judged as render though it leads to ui.
            const bool relative = inc.path.rfind("./", 0) == 0 || inc.path.rfind("../", 0) == 0 ||
                                  inc.path.find("/../") != std::string::npos ||
                                  inc.path.find("/./") != std::string::npos;
            const std::string top = top_folder(inc.path);
            if (!inc.angled && relative)
                offenders.push_back(where + "\"" + inc.path + "\", not from the repository root");
            else if (inc.angled && (floors.count(top) || top == "tests" || top == "tools" || relative))
                offenders.push_back(where + "<" + inc.path + ">, a project path in angle brackets");
        }
    EXPECT_TRUE(offenders.empty()) << offenders.size() << " includes hide the floor they reach:" << listed(offenders);
}

// A prototype in a body, or an extern variable in a source file, reaches into
// another file past its header.
TEST(Layering, NoFileDeclaresInABodyOrDeclaresAnExternVariableInASource) {
    const auto floors = tree_floors();
    ASSERT_FALSE(floors.empty());
    std::vector<std::string> offenders;
    for (const fs::path& file : floor_files(floors)) {
        const std::string text = read_text(k_root / file);
        const std::string where = file.generic_string() + ":";
        // Headers are scanned for this too, since the skip comes after the loop. substr(2) drops
        // the leading "::", so "::n::a" is shown as n::a.
        for (const auto& d : layering::body_prototypes_of(text))
            offenders.push_back(where + std::to_string(d.line) + ": declares " + d.name.substr(2) + " inside a body");
        if (is_header(file)) continue;
        for (const auto& d : layering::extern_variables_of(text))
            offenders.push_back(where + std::to_string(d.line) + ": declares extern " + d.name + " for itself");
    }
    EXPECT_TRUE(offenders.empty()) << offenders.size() << " declarations belong in a header:" << listed(offenders);
}

TEST(Layering, NoSourceFileDeclaresAFunctionAHeaderDeclares) {
    const auto floors = tree_floors();
    ASSERT_FALSE(floors.empty());
    const auto files = floor_files(floors);
    // The headers get a pass of their own, because a source file can sort before the header that
    // declares its function. emplace keeps the first entry, so the header that sorts first is the
    // one reported.
    std::map<std::string, std::string> header_of;
    for (const fs::path& file : files)
        if (is_header(file))
            for (const auto& d : layering::functions_of(read_text(k_root / file)))
                header_of.emplace(d.name, file.generic_string());
    ASSERT_FALSE(header_of.empty());
    std::vector<std::string> offenders;
    for (const fs::path& file : files) {
        if (is_header(file)) continue;
        for (const auto& d : layering::functions_of(read_text(k_root / file))) {
            // Defining functions is what a source file is for, and an internal function belongs to
            // that file alone. The prototypes left are matched by qualified name without
            // parameters, so an overload of a header's function is reported too.
            if (d.internal || d.defined) continue;
            const auto h = header_of.find(d.name);
            if (h != header_of.end())
                offenders.push_back(file.generic_string() + ":" + std::to_string(d.line) + ": declares " +
                                    d.name.substr(2) + ", which " + h->second + " declares");
        }
    }
    EXPECT_TRUE(offenders.empty()) << offenders.size()
                                   << " functions are declared by a source file instead of its header:"
                                   << listed(offenders);
}

// A variable is declared once, in one header: a second declaration elsewhere
// hides which unit owns it. The names listed wait for the interpreter and
// memory work, which owns the files that repeat them; the list only shrinks.
TEST(Layering, EveryVariableIsDeclaredInOneHeader) {
    const std::set<std::string> waiting = {
        "::g_ds_recording",
        "::g_event_step_conservative",
        "::g_ls_mode",
        "::g_ls_replay_active",
        "::g_psx_cyc_batch",
        "::g_psx_cyc_batch_limit",
        "::g_psx_cyc_bb_defer",
        "::g_psx_cyc_local_acc",
        "::g_psx_gcs_batch",
        "::g_psx_gcs_frac",
        "::g_psx_gcs_recip_q16",
        "::g_psx_load_delay",
        "::g_psx_ram_base",
        "::g_psx_ram_mask",
        "::g_store_pages_gen",
        "::psx_cycle_count",
        "::psx_in_device_service",
        "::psx_next_service_cycle",
    };
    const auto floors = tree_floors();
    ASSERT_FALSE(floors.empty());
    std::map<std::string, std::vector<std::string>> declared;  // qualified name -> "header:line"
    for (const fs::path& file : floor_files(floors)) {
        if (!is_header(file)) continue;
        // Each declaration adds a place, so two in the same header count just as two in different
        // headers do.
        for (const auto& d : layering::extern_variables_of(read_text(k_root / file)))
            declared[d.scope + "::" + d.name].push_back(file.generic_string() + ":" + std::to_string(d.line));
    }
    ASSERT_FALSE(declared.empty());
    std::vector<std::string> offenders;
    for (const auto& [name, where] : declared)
        if (where.size() > 1 && !waiting.count(name))
            offenders.push_back(name.substr(2) + " is declared " + std::to_string(where.size()) +
                                " times:" + listed(where));
    // The list is checked from the other side too: a waiting name that has come down to one
    // declaration fails the test until its entry is taken off. A name that no header declares is
    // passed over.
    for (const std::string& name : waiting)
        if (declared.count(name) && declared.at(name).size() < 2)
            offenders.push_back(name.substr(2) + " is declared once now: take it off the waiting list");
    EXPECT_TRUE(offenders.empty()) << offenders.size()
                                   << " variables are declared in more than one header:" << listed(offenders);
}

// The run's settings are written only inside runtime/config: elsewhere the
// record is read through run_settings() and changed through run_settings_change.
TEST(Layering, NoFileOutsideTheConfigFolderWritesTheSettingsRecord) {
    const auto floors = tree_floors();
    ASSERT_FALSE(floors.empty());
    std::vector<fs::path> files = floor_files(floors);
    // These folders are walked whatever the floor list says, and they have to exist, as the
    // iterator throws otherwise.
    for (const char* folder : {"tests", "bench", "fuzz"})
        for (const auto& e : fs::recursive_directory_iterator(k_root / folder))
            if (e.is_regular_file() && is_source(e.path())) files.push_back(fs::relative(e.path(), k_root));
    std::vector<std::string> offenders;
    for (const fs::path& file : files) {
        const std::string path = file.generic_string();
        // The prefix ends in a slash, so a folder that merely begins alike, such as
        // runtime/config_old, is not exempt.
        if (path.rfind("runtime/config/", 0) == 0 || path == "tests/project/layering_test.cpp") continue;
        for (const auto& w : layering::settings_record_writes_of(read_text(k_root / file)))
            offenders.push_back(path + ":" + std::to_string(w.line) + ": " + w.name);
    }
    EXPECT_TRUE(offenders.empty()) << offenders.size()
                                   << " places reach the settings record past its one writer:" << listed(offenders);
}

}  // namespace
