// The "pfx 1" preset parser: every error with its text and line, the token
// rules, the built-in presets as their table gives them, the loaders and the
// uniform setter.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>

#include "render/effects/post/pfx_chain.h"

namespace fs = std::filesystem;

namespace {

struct Parsed {
    int ok;
    std::string msg;
    PfxChain chain;
};

// Parsed with the built-in loader; the chain's sources are freed by the caller.
Parsed parse(const std::string& text, PfxShaderLoader loader = nullptr, const char* dir = "") {
    Parsed p{};
    char msg[256] = {};
    p.ok = pfx_chain_parse(text.c_str(), "test", loader, dir, &p.chain, msg, sizeof msg);
    p.msg = msg;
    return p;
}

const std::string k_head = "pfx 1\npass a\nshader builtin:blur\n";

TEST(PfxChainParse, EveryErrorHasItsTextAndLine) {
    const std::string long_shader(300, 'x');
    struct Case {
        std::string text;
        std::string msg;
    };
    const Case cases[] = {
        {"", "line 0: empty preset"},
        {"# only\n\n   # comments\n", "line 3: empty preset"},
        {"pfx 1\n# one\n# two\n", "line 3: no passes"},
        {"pfx 2\npass a\n", "line 1: expected 'pfx 1' first"},
        {"pfx\n", "line 1: expected 'pfx 1' first"},
        {"\npass a\n", "line 2: expected 'pfx 1' first"},
        {"pfx 1\npfx 1\n", "line 2: 'pfx' outside a pass"},
        {k_head + "pfx 1\n", "line 4: unknown directive 'pfx'"},
        {"pfx 1\nshader builtin:blur\n", "line 2: 'shader' outside a pass"},
        {"pfx 1\npass\n", "line 2: pass needs a name"},
        {k_head + "pass a\n", "line 4: duplicate pass 'a'"},
        {"pfx 1\npass a\nshader\n", "line 3: shader needs an argument"},
        {"pfx 1\npass a\nshader my.glsl\n", "line 3: built-in presets take built-in shaders only: 'my.glsl'"},
        {"pfx 1\npass a\nshader builtin:nope\n", "line 3: unknown built-in shader 'nope'"},
        // The loader's message buffer holds 159 characters.
        {"pfx 1\npass a\nshader " + long_shader + "\n",
         ("line 3: built-in presets take built-in shaders only: '" + long_shader).substr(0, 8 + 159)},
        {"pfx 1\npass a\ninput u_tex previous\n", "line 3: the first pass has no previous"},
        {"pfx 1\npass a\ninput u_tex a\n",
         "line 3: unknown input 'a' (source, mask, depth, history, previous or an earlier pass)"},
        {k_head + "input u_tex b\npass b\nshader builtin:blur\n",
         "line 4: unknown input 'b' (source, mask, depth, history, previous or an earlier pass)"},
        {k_head + "input u_tex\n", "line 4: input <sampler> <source>"},
        {k_head + "input\n", "line 4: input <sampler> <source>"},
        {k_head + "input a source\ninput b source\ninput c source\ninput d source\ninput e source\n",
         "line 8: more than 4 inputs"},
        {k_head + "scale 0\n", "line 4: scale must be in (0, 4]"},
        {k_head + "scale 4.5\n", "line 4: scale must be in (0, 4]"},
        {k_head + "scale\n", "line 4: scale must be in (0, 4]"},
        {k_head + "scale abc\n", "line 4: scale must be in (0, 4]"},
        {k_head + "scale nan\n", "line 4: scale must be in (0, 4]"},
        {k_head + "scale -1\n", "line 4: scale must be in (0, 4]"},
        {k_head + "format rgb\n", "line 4: format must be rgba8 or rgba16f"},
        // Keyword arguments keep 15 characters.
        {k_head + "format rgba16fxxxxxxxxxxxxxxx\n", "line 4: format must be rgba8 or rgba16f"},
        {k_head + "filter\n", "line 4: filter must be linear or nearest"},
        {k_head + "blend add\n", "line 4: blend must be replace or screen"},
        {k_head + "generated skip\n", "line 4: generated must be reuse or run"},
        {k_head + "uniform\n", "line 4: uniform needs a name"},
        {k_head + "uniform u_x\n", "line 4: uniform 'u_x' needs 1..4 values"},
        {k_head + "uniform u_x # 1 2\n", "line 4: uniform 'u_x' needs 1..4 values"},
        {k_head + "uniform u_x 1 x2\n", "line 4: bad number 'x2'"},
        {k_head + "uniform u_x 1e\n", "line 4: bad number '1e'"},
        {k_head + "uniform a 1\nuniform b 1\nuniform c 1\nuniform d 1\nuniform e 1\nuniform f 1\nuniform g 1\n"
                  "uniform h 1\nuniform i 1\n",
         "line 12: more than 8 uniforms"},
        {k_head + "colour red\n", "line 4: unknown directive 'colour'"},
        {"pfx 1\npass a\npass b\nshader builtin:blur\n", "pass 'a' has no shader"},
        {k_head + "blend screen\npass b\nshader builtin:blur\n", "pass 'a': only the last pass may blend"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Parsed p = parse(c.text);
        EXPECT_EQ(p.ok, 0);
        EXPECT_EQ(p.msg, c.msg);
        EXPECT_EQ(p.chain.pass_count, 0);
        for (const PfxPass& pass : p.chain.passes) EXPECT_EQ(pass.shader, nullptr);
    }
}

TEST(PfxChainParse, MoreThanSixteenPassesFailOnTheSeventeenth) {
    std::string text = "pfx 1\n";
    for (int i = 0; i < 17; ++i) text += "pass p" + std::to_string(i) + "\nshader builtin:blur\n";
    Parsed p = parse(text);
    EXPECT_EQ(p.msg, "line 34: more than 16 passes");
    EXPECT_EQ(p.chain.pass_count, 0);
    text.resize(text.rfind("pass p16"));
    Parsed q = parse(text);
    EXPECT_EQ(q.ok, 1) << q.msg;
    EXPECT_EQ(q.chain.pass_count, 16);
    pfx_chain_free(&q.chain);
}

TEST(PfxChainParse, TokensCommentsAndLineEndsFollowTheLexicalRules) {
    const std::string name40(40, 'n');
    Parsed p = parse("\t pfx\t1   # header\r\n"
                     "pass " + name40 + "#cut here\r\n"
                     "shader builtin:blur\r\n"
                     "input  u_tex\tsource extra tokens\n"
                     "input u_m mask\n"
                     "input u_d depth\n"
                     "input u_h history\n"
                     "scale 0x1p1xyz\n"  // hexadecimal, trailing characters ignored
                     "format rgba16f\n"
                     "filter nearest\n"
                     "generated reuse\n"
                     "uniform u_v 1 2.5 -3e1 0x1p-1 99\n"
                     "uniform u_i inf\n"
                     "pass b\n"
                     "shader builtin:fxaa\n"
                     "shader builtin:blur\n"  // a later shader replaces the source
                     "input u_p previous\n"
                     "input u_s source_down\n"
                     "input u_e " + name40.substr(0, 31) + "\n"
                     "scale 0.5\n"
                     "generated reuse\n"
                     "blend screen\n");
    ASSERT_EQ(p.ok, 1) << p.msg;
    const PfxChain& c = p.chain;
    EXPECT_STREQ(c.name, "test");
    ASSERT_EQ(c.pass_count, 2);
    EXPECT_EQ(c.uses_mask, 1);
    EXPECT_EQ(c.uses_depth, 1);
    const PfxPass& a = c.passes[0];
    EXPECT_EQ(std::string(a.name), name40.substr(0, 31));
    EXPECT_STREQ(a.shader, pfx_builtin_shader("blur"));
    ASSERT_EQ(a.input_count, 4);
    const int32_t sources[4] = {PFX_SRC_SOURCE, PFX_SRC_MASK, PFX_SRC_DEPTH, PFX_SRC_HISTORY};
    const char* samplers[4] = {"u_tex", "u_m", "u_d", "u_h"};
    for (int i = 0; i < 4; ++i) {
        EXPECT_STREQ(a.inputs[i].sampler, samplers[i]);
        EXPECT_EQ(a.inputs[i].source, sources[i]);
    }
    EXPECT_FLOAT_EQ(a.scale, 2.0f);
    EXPECT_EQ(a.format, 1);
    EXPECT_EQ(a.nearest, 1);
    EXPECT_EQ(a.generated_reuse, 1);
    EXPECT_EQ(a.blend_screen, 0);
    ASSERT_EQ(a.uniform_count, 2);
    EXPECT_STREQ(a.uniforms[0].name, "u_v");
    ASSERT_EQ(a.uniforms[0].count, 4);  // the fifth value is ignored
    const float v[4] = {1.0f, 2.5f, -30.0f, 0.5f};
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(a.uniforms[0].values[i], v[i]);
    EXPECT_EQ(a.uniforms[1].count, 1);
    EXPECT_TRUE(std::isinf(a.uniforms[1].values[0]));
    const PfxPass& b = c.passes[1];
    EXPECT_STREQ(b.shader, pfx_builtin_shader("blur"));
    ASSERT_EQ(b.input_count, 3);
    EXPECT_EQ(b.inputs[0].source, 0);
    EXPECT_EQ(b.inputs[1].source, PFX_SRC_SOURCE_DOWN);
    EXPECT_EQ(b.inputs[2].source, 0);  // an earlier pass by name
    // The last pass always draws the whole picture and always runs.
    EXPECT_FLOAT_EQ(b.scale, 1.0f);
    EXPECT_EQ(b.generated_reuse, 0);
    EXPECT_EQ(b.blend_screen, 1);
    pfx_chain_free(&p.chain);
    EXPECT_EQ(p.chain.pass_count, 0);
    pfx_chain_free(nullptr);
}

TEST(PfxChainParse, ScaleOfFourIsTheLargestAccepted) {
    Parsed p = parse(k_head + "scale 4\npass b\nshader builtin:blur\n");
    ASSERT_EQ(p.ok, 1) << p.msg;
    EXPECT_FLOAT_EQ(p.chain.passes[0].scale, 4.0f);
    pfx_chain_free(&p.chain);
}

struct PresetPass {
    const char* name;
    const char* shader;
    const char* inputs[2][2];
    float scale;
    int format;
    const char* uniform;
    int count;
    float values[2];
    int reuse;
    int screen;
};

void expect_preset(const char* preset, const PresetPass* rows, int n, int mask) {
    SCOPED_TRACE(preset);
    PfxChain c{};
    char msg[256] = {};
    ASSERT_EQ(pfx_chain_builtin(preset, &c, msg, sizeof msg), 1) << msg;
    EXPECT_STREQ(c.name, preset);
    ASSERT_EQ(c.pass_count, n);
    EXPECT_EQ(c.uses_mask, mask);
    EXPECT_EQ(c.uses_depth, 0);
    for (int i = 0; i < n; ++i) {
        const PresetPass& r = rows[i];
        const PfxPass& p = c.passes[i];
        SCOPED_TRACE(r.name);
        EXPECT_STREQ(p.name, r.name);
        EXPECT_STREQ(p.shader, pfx_builtin_shader(r.shader));
        int inputs = 0;
        for (const auto& in : r.inputs) {
            if (!in[0]) continue;
            ASSERT_LT(inputs, p.input_count);
            EXPECT_STREQ(p.inputs[inputs].sampler, in[0]);
            const std::string s = in[1];
            const int32_t want = s == "source"        ? PFX_SRC_SOURCE
                                 : s == "source_down" ? PFX_SRC_SOURCE_DOWN
                                 : s == "mask"        ? PFX_SRC_MASK
                                                      : i - 1;
            EXPECT_EQ(p.inputs[inputs].source, want);
            ++inputs;
        }
        EXPECT_EQ(p.input_count, inputs);
        EXPECT_FLOAT_EQ(p.scale, r.scale);
        EXPECT_EQ(p.format, r.format);
        EXPECT_EQ(p.nearest, 0);
        ASSERT_EQ(p.uniform_count, 1);
        EXPECT_STREQ(p.uniforms[0].name, r.uniform);
        ASSERT_EQ(p.uniforms[0].count, r.count);
        for (int k = 0; k < r.count; ++k) EXPECT_FLOAT_EQ(p.uniforms[0].values[k], r.values[k]);
        EXPECT_EQ(p.generated_reuse, r.reuse);
        EXPECT_EQ(p.blend_screen, r.screen);
    }
    pfx_chain_free(&c);
}

TEST(PfxChainParse, BuiltInPresetsParseToTheirTable) {
    const PresetPass bloom[] = {
        {"bright", "bloom_bright", {{"u_tex", "source_down"}, {"u_mask", "mask"}}, 0.25f, 1, "u_thr", 1, {0.55f}, 1, 0},
        {"h1", "blur", {{"u_tex", "previous"}, {}}, 0.25f, 1, "u_dir", 2, {1, 0}, 1, 0},
        {"v1", "blur", {{"u_tex", "previous"}, {}}, 0.25f, 1, "u_dir", 2, {0, 1}, 1, 0},
        {"h2", "blur", {{"u_tex", "previous"}, {}}, 0.25f, 1, "u_dir", 2, {2, 0}, 1, 0},
        {"v2", "blur", {{"u_tex", "previous"}, {}}, 0.25f, 1, "u_dir", 2, {0, 2}, 1, 0},
        {"h3", "blur", {{"u_tex", "previous"}, {}}, 0.25f, 1, "u_dir", 2, {3, 0}, 1, 0},
        {"v3", "blur", {{"u_tex", "previous"}, {}}, 0.25f, 1, "u_dir", 2, {0, 3}, 1, 0},
        {"composite", "bloom_composite", {{"u_bloom", "previous"}, {}}, 1.0f, 0, "u_strength", 1,
         {1.0f}, 0, 1},
    };
    expect_preset("bloom", bloom, 8, 1);
    const PresetPass fxaa[] = {{"fxaa", "fxaa", {{"u_tex", "source"}, {}}, 1.0f, 0, "u_quality", 1, {0}, 0, 0}};
    expect_preset("fxaa", fxaa, 1, 0);
    const PresetPass fxaa_hq[] = {{"fxaa", "fxaa", {{"u_tex", "source"}, {}}, 1.0f, 0, "u_quality", 1, {1}, 0, 0}};
    expect_preset("fxaa_hq", fxaa_hq, 1, 0);

    PfxChain c{};
    char msg[64] = {};
    EXPECT_EQ(pfx_chain_builtin("glow", &c, msg, sizeof msg), 0);
    EXPECT_STREQ(msg, "unknown preset 'glow'");
    for (const char* s : {"fxaa", "bloom_bright", "blur", "bloom_composite"}) EXPECT_NE(pfx_builtin_shader(s), nullptr);
    EXPECT_EQ(pfx_builtin_shader("sharpen"), nullptr);
    EXPECT_EQ(pfx_builtin_shader(nullptr), nullptr);
}

TEST(PfxChainParse, SetUniformChangesEveryPassOfThatName) {
    Parsed p = parse(k_head + "uniform u_k 1 2 3\nuniform u_o 9\npass b\nshader builtin:blur\nuniform u_k 5\n");
    ASSERT_EQ(p.ok, 1) << p.msg;
    const float v[6] = {7, 8, 9, 10, 11, 12};
    struct Case {
        const char* name;
        int n;
        const float* values;
        int changed;
        int count;
    };
    const Case cases[] = {
        {"u_k", 2, v, 2, 2}, {"u_k", 6, v, 2, 4}, {"u_k", 0, v, 0, 4}, {"u_k", -1, v, 0, 4},
        {"u_k", 1, nullptr, 0, 4}, {"u_z", 1, v, 0, 4}, {nullptr, 1, v, 0, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name ? c.name : "(null)") + " n=" + std::to_string(c.n));
        EXPECT_EQ(pfx_chain_set_uniform(&p.chain, c.name, c.n, c.values), c.changed);
        EXPECT_EQ(p.chain.passes[0].uniforms[0].count, c.count);
        EXPECT_EQ(p.chain.passes[1].uniforms[0].count, c.count);
    }
    EXPECT_FLOAT_EQ(p.chain.passes[1].uniforms[0].values[3], 10.0f);
    EXPECT_EQ(p.chain.passes[0].uniforms[1].count, 1);
    EXPECT_FLOAT_EQ(p.chain.passes[0].uniforms[1].values[0], 9.0f);
    EXPECT_EQ(pfx_chain_set_uniform(nullptr, "u_k", 1, v), 0);
    pfx_chain_free(&p.chain);
}

class PfxFiles : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        dir = fs::temp_directory_path() / ("pfx_chain_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "sub");
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string write(const std::string& rel, const std::string& text) {
        const fs::path p = dir / rel;
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }
};

TEST_F(PfxFiles, ShaderPathsAreRelativeToThePresetsFolderUnlessAbsolute) {
    write("sub/one.glsl", "void main() { o = vec4(1.0); }\n");
    const std::string abs_shader = write("abs.glsl", "void main() { o = vec4(0.5); }\n");
    const std::string preset = write("sub/p.pfx", "pfx 1\npass a\nshader one.glsl\npass b\nshader " + abs_shader +
                                                      "\npass c\nshader builtin:blur\n");
    PfxChain c{};
    char msg[256] = {};
    ASSERT_EQ(pfx_chain_load_file(preset.c_str(), &c, msg, sizeof msg), 1) << msg;
    EXPECT_EQ(std::string(c.name), preset.substr(0, 31));
    EXPECT_STREQ(c.passes[0].shader, "void main() { o = vec4(1.0); }\n");
    EXPECT_STREQ(c.passes[1].shader, "void main() { o = vec4(0.5); }\n");
    EXPECT_STREQ(c.passes[2].shader, pfx_builtin_shader("blur"));
    pfx_chain_free(&c);

    // A backslash after the last slash ends the folder too.
    write("sub/two.glsl", "void main() { o = vec4(0.25); }\n");
    const std::string back = write("sub\\q.pfx", "pfx 1\npass a\nshader two.glsl\n");
    ASSERT_EQ(pfx_chain_load_file(back.c_str(), &c, msg, sizeof msg), 1) << msg;
    EXPECT_STREQ(c.passes[0].shader, "void main() { o = vec4(0.25); }\n");
    pfx_chain_free(&c);

    // A missing shader is an error of its line.
    const std::string bad = write("sub/bad.pfx", "pfx 1\n\npass a\nshader missing.glsl\n");
    EXPECT_EQ(pfx_chain_load_file(bad.c_str(), &c, msg, sizeof msg), 0);
    EXPECT_EQ(std::string(msg), "line 4: cannot open '" + (dir / "sub" / "missing.glsl").string() + "'");
    EXPECT_EQ(c.pass_count, 0);
}

TEST_F(PfxFiles, ReadingAFileHasItsLimitsAndMessages) {
    char msg[256] = {};
    const std::string exact = write("exact.bin", std::string(size_t(k_pfx_max_file_bytes), 'a'));
    char* text = pfx_read_file(exact.c_str(), msg, sizeof msg);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::strlen(text), size_t(k_pfx_max_file_bytes));
    std::free(text);

    const std::string big = write("big.bin", std::string(size_t(k_pfx_max_file_bytes) + 1, 'a'));
    EXPECT_EQ(pfx_read_file(big.c_str(), msg, sizeof msg), nullptr);
    EXPECT_EQ(std::string(msg), "'" + big + "' too large");

    const std::string missing = (dir / "none.pfx").string();
    EXPECT_EQ(pfx_read_file(missing.c_str(), msg, sizeof msg), nullptr);
    EXPECT_EQ(std::string(msg), "cannot open '" + missing + "'");
    EXPECT_EQ(pfx_read_file((dir / "sub").c_str(), msg, sizeof msg), nullptr);
    EXPECT_EQ(std::string(msg), "cannot open '" + (dir / "sub").string() + "'");

    PfxChain c{};
    EXPECT_EQ(pfx_chain_load_file(missing.c_str(), &c, msg, sizeof msg), 0);
    EXPECT_EQ(std::string(msg), "cannot open '" + missing + "'");
    // No message buffer: still refused, nothing written.
    EXPECT_EQ(pfx_chain_load_file(missing.c_str(), &c, nullptr, 0), 0);

    // The file loader also takes built-in shaders.
    char* b = pfx_file_loader("builtin:blur", dir.c_str(), msg, sizeof msg);
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(b, pfx_builtin_shader("blur"));
    std::free(b);
}

// A FIFO as the preset or as a pass's shader is refused with the open's text.
// Should the read wait on it after all, the guard opens the FIFO's other end so
// the reader gets its end of file and the case fails instead of hanging.
TEST_F(PfxFiles, AFifoAsPresetOrShaderIsRefusedWithoutWaiting) {
    const std::string fifo = (dir / "sub" / "pipe.glsl").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string preset = write("sub/p.pfx", "pfx 1\npass a\nshader pipe.glsl\n");
    struct Case {
        const char* what;
        std::string path;
        std::string message;
    };
    const Case cases[] = {
        {"preset", fifo, "cannot open '" + fifo + "'"},
        {"shader line", preset, "line 3: cannot open '" + fifo + "'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto load = std::async(std::launch::async, [&] {
            PfxChain chain{};
            char msg[512] = {};
            const int ok = pfx_chain_load_file(c.path.c_str(), &chain, msg, sizeof msg);
            pfx_chain_free(&chain);
            return std::make_pair(ok, std::string(msg));
        });
        if (load.wait_for(std::chrono::seconds(60)) != std::future_status::ready) {
            const int w = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
            if (w >= 0) ::close(w);
            load.wait();
            ADD_FAILURE() << "the read waited on the FIFO";
            continue;
        }
        const auto [ok, msg] = load.get();
        EXPECT_EQ(ok, 0);
        EXPECT_EQ(msg, c.message);
    }
}

}  // namespace
