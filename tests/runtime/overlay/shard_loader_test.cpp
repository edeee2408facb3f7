// Loading shard libraries: every refusal with its message, registration of
// candidates with their indexes, extra exports, identical pairs, the
// candidate table's shortfall, BIOS-resident shards at start-up and the
// switches start-up reads.
#include <dlfcn.h>

#include "runtime/core/memory/coherence.h"
#include "runtime/include/cpu_state.h"
#include "runtime/overlay/native_policy.h"
#include "tests/runtime/overlay/loader_fixture.h"

namespace {

using namespace loader_test;

// The physical part, 0x80100000 & 0x1FFFFFFF, is 0x100000. Expectations below use that form
// wherever the loader stores or looks up physical addresses.
constexpr uint32_t kEntry = 0x80100000u;
const char* const kName = "00100000_00000001.dll";

// The smallest usable manifest, listing just the function at kEntry. Tests copy it and change one
// thing at a time.
ManifestSpec one_function() { return ManifestSpec{{fn_entry(kEntry)}}; }

using ShardLoader = LoaderTest;

// One way to refuse a library. Where manifest is false the spec is unused and an empty manifest
// text is written instead.
struct Rejection {
    const char* label;
    const char* variant;  // null: a text file under a shard name
    bool manifest;
    ManifestSpec spec;
    const char* message;  // the path follows it unless the text names it
};

TEST_F(ShardLoader, EveryRefusedLibraryRegistersNothingAndSaysWhy) {
    // The manifest names segment 0xA0000000 while the tier directory stands for 0x80000000, so the
    // two disagree although the physical entry is the same.
    ManifestSpec kseg1{{fn_entry(0xA0100000u)}};
    kseg1.segment_line = true;
    kseg1.segment = kSegKseg1;
    ManifestSpec paired = one_function();
    paired.pair = true;
    // The library keeps its own pair id while the manifest claims 0x99, so both sides have a pair
    // but the ids differ.
    ManifestSpec other_pair = paired;
    other_pair.pair_id = 0x99u;
    ManifestSpec two = one_function();
    // The "good" library has no export for 0x80100010. One missing function must refuse the whole
    // library, including the function that is present.
    two.entries.push_back(fn_entry(0x80100010u, 0x10));
    const Rejection cases[] = {
        {"no manifest", "good", false, {}, "no/empty manifest "},
        {"segment", "good", true, kseg1, "manifest "},
        {"not a library", nullptr, true, one_function(), "LoadLibrary("},
        {"no abi export", "noabi", true, one_function(), "ABI/flavor mismatch in "},
        {"abi 33", "abi33", true, one_function(), "ABI/flavor mismatch in "},
        {"pair export without P line", "pair", true, one_function(), "DLL/manifest pair mismatch in "},
        {"P line without pair export", "good", true, paired, "DLL/manifest pair mismatch in "},
        {"other pair id", "pair", true, other_pair, "DLL/manifest pair mismatch in "},
        {"no overlay_init", "noinit", true, one_function(), "no overlay_init in "},
        {"listed function missing", "good", true, two, "manifest/export mismatch in "},
        {"no flush export", "noflush", true, one_function(), "no ABI-v11 cycle flush export in "},
    };
    for (const Rejection& c : cases) {
        SCOPED_TRACE(c.label);
        forget();
        const fs::path dir = tier_dir();
        fs::path p;
        if (c.variant) p = add_shard(dir, kName, c.variant, c.manifest ? manifest_text(c.spec) : "");
        else {
            // The manifest beside the text file is well formed, so the refusal comes from opening
            // the library and not from the manifest check.
            p = dir / kName;
            write_text(p, "not a library");
            write_text(fs::path(p).replace_extension(".ranges"), manifest_text(c.spec));
        }
        // Taken before the attempt, because a refused library must leave the loader generation as
        // it was.
        const uint32_t gen = overlay_lazy_loader_gen();
        EXPECT_EQ(load_one_dll(p.c_str(), nullptr), 0);
        // Searching backwards from position 0 can only match at the start, so this is a prefix
        // test; the rest of the message holds the temporary path.
        EXPECT_EQ(msg().rfind(c.message, 0), 0u) << msg();
        EXPECT_EQ(overlay_loader_candidate_count(), 0);
        EXPECT_EQ(overlay_loader_loaded_path_count(), 0);
        EXPECT_EQ(overlay_loader_dll_count(), 0);
        EXPECT_EQ(overlay_lazy_loader_gen(), gen);
        // With RTLD_NOLOAD, dlopen returns a handle only if the library is already in the process.
        // Null therefore shows that the refusal also closed what it had opened.
        EXPECT_EQ(dlopen(p.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "the library stays loaded";
    }
}

// Compares whole messages. Each step rewrites the shard under the same name, so p and the path in
// the text stay valid throughout.
TEST_F(ShardLoader, RefusalTextsNameTheirValues) {
    const fs::path dir = tier_dir();
    const fs::path p = add_shard(dir, kName, "abi33", one_function());
    load_one_dll(p.c_str(), nullptr);
    // The variant reports ABI 33, which is 0x21, against the runtime's 0x22. The three escaped
    // bytes are the UTF-8 form of a long dash.
    EXPECT_EQ(msg(), "ABI/flavor mismatch in " + p.string() +
                         ": dll=0x21 runtime=0x22 \xE2\x80\x94 rejecting without pathname deletion");
    ManifestSpec two = one_function();
    two.entries.push_back(fn_entry(0x80100010u, 0x10));
    add_shard(dir, kName, "good", two);
    load_one_dll(p.c_str(), nullptr);
    EXPECT_EQ(msg(), "manifest/export mismatch in " + p.string() + ": missing func_80100010 -- rejecting whole DLL");
    ManifestSpec kseg1{{fn_entry(0xA0100000u)}};
    kseg1.segment_line = true;
    kseg1.segment = kSegKseg1;
    add_shard(dir, kName, "good", kseg1);
    load_one_dll(p.c_str(), nullptr);
    const std::string ranges = fs::path(p).replace_extension(".ranges").string();
    EXPECT_EQ(msg(), "manifest " + ranges +
                         " names segment 0xA0000000, not its directory's 0x80000000 -- DLL left to interpreter");
    // Only the manifest is deleted; the library itself stays in place, so the message must name
    // the .ranges path and not the library.
    fs::remove(ranges);
    load_one_dll(p.c_str(), nullptr);
    EXPECT_EQ(msg(), "no/empty manifest " + ranges + " \xE2\x80\x94 DLL left to interpreter");
}

TEST_F(ShardLoader, ALoadedLibraryRegistersItsFunctionWithEveryIndex) {
    const fs::path p = add_shard(tier_dir(), kName, "good", one_function());
    const uint32_t gen = overlay_lazy_loader_gen();
    // Both generations are read before the load because the checks further down expect each to
    // rise by exactly one.
    const uint32_t range_gen = overlay_loader_range_candidate_generation();
    ASSERT_EQ(load_one_dll(p.c_str(), nullptr), 1);
    EXPECT_EQ(msg(), "loaded " + p.string() + " -> 1 candidates (0 no-manifest)");

    ASSERT_EQ(overlay_loader_candidate_count(), 1);
    const NativeCandidate* c = overlay_loader_candidate(0);
    // The entry and its range are stored as physical addresses and the segment is kept apart:
    // 0x80100000 becomes 0x100000 plus 0x80000000.
    EXPECT_EQ(c->entry, 0x100000u);
    EXPECT_EQ(c->segment, 0x80000000u);
    EXPECT_EQ(c->range_start[0], 0x100000u);
    EXPECT_EQ(c->range_length[0], 0x40u);
    EXPECT_EQ(c->range_count, 1);
    EXPECT_EQ(c->crc, ram_crc(kEntry, 0x40));
    // The manifest's checksum agrees with what RAM holds now, so the candidate is valid at once
    // and counts as registered.
    EXPECT_EQ(c->state, CAND_VALID);
    EXPECT_EQ(c->tier, 2);
    EXPECT_EQ(c->dll, 0u);
    EXPECT_EQ(c->next, -1);
    EXPECT_EQ(overlay_loader_registered_count(), 1);
    EXPECT_EQ(overlay_loader_entry_chain(0x100000u), 0);
    EXPECT_EQ(overlay_loader_entry_chain(0x80100000u), 0);  // the physical part counts
    EXPECT_EQ(overlay_loader_entry_chain(0x100004u), -1);
    EXPECT_EQ(overlay_exact_entry_test(0x100000u), 1);
    int cands[4];
    // Pages are 4 KB, so 0x100000 >> 12 gives page 0x100. The 0x40 bytes of the range stay inside
    // it, which is why there is one link.
    ASSERT_EQ(overlay_loader_range_page_candidates(0x100, cands, 4), 1);
    EXPECT_EQ(cands[0], 0);
    EXPECT_EQ(overlay_loader_range_link_count(), 1);
    EXPECT_EQ(overlay_loader_range_candidate_generation(), range_gen + 1);
    // Each bitmap word covers 32 pages: page 0x100 is word 8, bit 0.
    EXPECT_EQ((overlay_watch_bitmap[0x100 >> 5] >> (0x100 & 31)) & 1u, 1u) << "its page is watched";

    EXPECT_EQ(overlay_loader_dll_count(), 1);
    EXPECT_NE(overlay_loader_dll_flush(0), nullptr);
    ASSERT_EQ(overlay_loader_loaded_path_count(), 1);
    EXPECT_STREQ(overlay_loader_loaded_path(0), p.c_str());
    // The same path with a backslash before the name and an upper-case extension must still be
    // found, so the lookup ignores both differences.
    EXPECT_EQ(overlay_loader_path_loaded((p.parent_path().string() + "\\" + "00100000_00000001.DLL").c_str()), 1);
    EXPECT_EQ(overlay_lazy_loader_gen(), gen + 1);

    // The native function runs with the callback table it was handed.
    CPUState cpu{};
    cpu.gpr[4] = 5;
    cpu.gpr[31] = 0x80010000u;
    c->fn(&cpu);
    EXPECT_EQ(cpu.gpr[2], 5u * 3u + 0x1234u);
    EXPECT_EQ(cpu.pc, 0x80010000u);
    // The call left cycles batched inside the library; flushing here keeps them from carrying over
    // into a later test.
    overlay_loader_dll_flush(0)();

    // Only one load has happened, so the last, the total and the longest time must be the same
    // number.
    uint64_t last = 0, total = 0, max = 0;
    overlay_loader_load_times(&last, &total, &max);
    EXPECT_EQ(total, last);
    EXPECT_EQ(max, last);
}

TEST_F(ShardLoader, RamThatDiffersRegistersTheCandidateStale) {
    ManifestSpec spec = one_function();
    // Flipping one bit is enough to make the manifest's checksum differ from the one computed over
    // RAM.
    spec.entries[0].crc ^= 1;  // compiled from other bytes than RAM holds now
    const fs::path p = add_shard(tier_dir(), kName, "good", spec);
    ASSERT_EQ(load_one_dll(p.c_str(), nullptr), 1);
    EXPECT_EQ(overlay_loader_candidate(0)->state, CAND_STALE);
    // A stale candidate stays in the table and its entry still tests as known, but it is left out
    // of the registered count until its bytes match.
    EXPECT_EQ(overlay_loader_registered_count(), 0);
    EXPECT_EQ(overlay_exact_entry_test(0x100000u), 1);
}

TEST_F(ShardLoader, ExportsTheManifestDoesNotListCountAsNoManifest) {
    // The library exports one function more than the manifest lists. That is no reason to refuse
    // it: the extra one is counted and gets no candidate, so its address has no chain.
    const fs::path p = add_shard(tier_dir(), kName, "extra", one_function());
    ASSERT_EQ(load_one_dll(p.c_str(), nullptr), 1);
    EXPECT_EQ(overlay_loader_no_manifest(), 1u);
    EXPECT_EQ(msg(), "loaded " + p.string() + " -> 1 candidates (1 no-manifest)");
    EXPECT_EQ(overlay_loader_entry_chain(0x100100u), -1);
}

TEST_F(ShardLoader, AnIdenticalPairLoadsOnceAndIsRecordedAsLoaded) {
    ManifestSpec paired = one_function();
    paired.pair = true;
    const fs::path a = add_shard(tier_dir(), "00100000_00000001.dll", "pair", paired);
    // Same library variant, same manifest and same pair id under a second path, so the path is the
    // only difference between the two shards.
    const fs::path b = add_shard(tier_dir(), "00100000_00000002.dll", "pair", paired);
    ASSERT_EQ(load_one_dll(a.c_str(), nullptr), 1);
    EXPECT_EQ(overlay_loader_pair_count(), 1);
    const uint32_t gen = overlay_lazy_loader_gen();
    // The result -1 stands for a duplicate, as opposed to 0 for a refusal and a positive number
    // for registered candidates.
    EXPECT_EQ(load_one_dll(b.c_str(), nullptr), -1);
    EXPECT_EQ(msg(), "validated duplicate overlay pair in " + b.string() +
                         " -- reusing canonical candidate bundle");
    EXPECT_EQ(overlay_loader_pair_aliases(), 1u);
    EXPECT_EQ(overlay_loader_candidate_count(), 1);
    EXPECT_EQ(overlay_loader_dll_count(), 1);
    // The duplicate's path is recorded although its library is closed again, and the loader
    // generation rises as it does for a real load. The candidates of the first library serve both.
    EXPECT_EQ(overlay_loader_path_loaded(b.c_str()), 1);
    EXPECT_EQ(overlay_lazy_loader_gen(), gen + 1);
    EXPECT_EQ(dlopen(b.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
}

TEST_F(ShardLoader, PairsDifferingInAnyComparedFieldAreNotTheSame) {
    ShardManifestEntry e = fn_entry(kEntry);
    // The arguments are tier, provenance, pair id, entries and their number. The lookup returns
    // the index of the stored pair, here 0, or -1.
    loaded_pair_commit(2, 1, 7, &e, 1);
    ASSERT_EQ(loaded_pair_find(2, 1, 7, &e, 1), 0);
    ShardManifestEntry kseg1_copy = e;
    // 0xA0100000 and 0x80100000 share the physical address 0x100000, and range starts are compared
    // in that form, so this still matches.
    kseg1_copy.range_start[0] = 0xA0100000u;  // the same physical start
    EXPECT_EQ(loaded_pair_find(2, 1, 7, &kseg1_copy, 1), 0);
    struct Case {
        const char* label;
        int tier, provenance;
        uint64_t id;
        void (*change)(ShardManifestEntry&);
    };
    // Each case departs from the stored pair in one respect. The first four change an argument and
    // leave the entry alone, so they need no change function.
    const Case cases[] = {
        {"tier", 1, 1, 7, nullptr},
        {"provenance", 2, 2, 7, nullptr},
        {"id", 2, 1, 8, nullptr},
        {"unknown provenance", 2, -1, 7, nullptr},
        {"entry", 2, 1, 7, [](ShardManifestEntry& m) { m.entry += 4; }},
        {"crc", 2, 1, 7, [](ShardManifestEntry& m) { m.crc ^= 1; }},
        {"valid", 2, 1, 7, [](ShardManifestEntry& m) { m.valid = 2; }},
        {"range count", 2, 1, 7, [](ShardManifestEntry& m) { m.range_count = 2; }},
        {"range start", 2, 1, 7, [](ShardManifestEntry& m) { m.range_start[0] += 4; }},
        {"range length", 2, 1, 7, [](ShardManifestEntry& m) { m.range_length[0] += 4; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ShardManifestEntry m = e;
        if (c.change) c.change(m);
        EXPECT_EQ(loaded_pair_find(c.tier, c.provenance, c.id, &m, 1), -1);
    }
    // None of these three commits may add a pair: the first has unknown provenance, the second has
    // no entries and the third repeats a stored pair. The count therefore stays at 1.
    loaded_pair_commit(2, -1, 9, &e, 1);  // never stored
    loaded_pair_commit(2, 1, 9, &e, 0);
    loaded_pair_commit(2, 1, 7, &e, 1);  // already there
    EXPECT_EQ(overlay_loader_pair_count(), 1);
}

TEST_F(ShardLoader, AShardOfUnknownProvenanceIsNeverADuplicate) {
    ManifestSpec paired = one_function();
    paired.pair = true;
    std::string text = manifest_text(paired);
    // Swaps the manifest's first line for one with an unrecognised provenance and keeps the rest,
    // so the two shards still agree in everything else. Without a known provenance they must both
    // load in full.
    text = "# kelvane overlay provenance someone-else\n" + text.substr(text.find('\n') + 1);
    const fs::path a = add_shard(tier_dir(), "00100000_00000001.dll", "pair", text);
    const fs::path b = add_shard(tier_dir(), "00100000_00000002.dll", "pair", text);
    EXPECT_EQ(load_one_dll(a.c_str(), nullptr), 1);
    EXPECT_EQ(load_one_dll(b.c_str(), nullptr), 1);
    EXPECT_EQ(overlay_loader_pair_aliases(), 0u);
    EXPECT_EQ(overlay_loader_candidate_count(), 2);
    // Equal tiers: the newer candidate leads the entry's chain.
    EXPECT_EQ(overlay_loader_entry_chain(0x100000u), 1);
    // The newer candidate, 1, links on to the older one, 0. Its dll field is 1 because the second
    // library got a slot of its own.
    EXPECT_EQ(overlay_loader_candidate(1)->next, 0);
    EXPECT_EQ(overlay_loader_candidate(1)->dll, 1u);
}

TEST_F(ShardLoader, EntryChainsKeepTheHigherTierFirst) {
    const ShardManifestEntry e = fn_entry(kEntry);
    // The last two arguments are the library index and the tier. The four registrations get
    // indexes 0 to 3 with tiers 1, 2, 1 and 0.
    ASSERT_EQ(cand_register(0x100000u, nullptr, &e, 0, 1), 1);
    ASSERT_EQ(cand_register(0x100000u, nullptr, &e, 0, 2), 1);
    ASSERT_EQ(cand_register(0x100000u, nullptr, &e, 0, 1), 1);
    ASSERT_EQ(cand_register(0x100000u, nullptr, &e, 0, 0), 1);
    // 1 (tier 2), then the newest tier 1, the older tier 1, tier 0.
    std::vector<int> chain;
    for (int c = overlay_loader_entry_chain(0x100000u); c >= 0; c = overlay_loader_candidate(c)->next)
        chain.push_back(c);
    EXPECT_EQ(chain, (std::vector<int>{1, 2, 0, 3}));
    ShardManifestEntry broken = e;
    // An entry without ranges has no bytes to check, so it is refused and takes no slot: the count
    // below stays at 4.
    broken.range_count = 0;
    EXPECT_EQ(cand_register(0x100000u, nullptr, &broken, 0, 2), 0);
    EXPECT_EQ(overlay_loader_candidate_count(), 4);
}

TEST_F(ShardLoader, RangesOverSeveralPagesLinkEachPageOnce) {
    // The first range runs from 0x101FF0 to 0x102010 and so crosses a page boundary. The second
    // lies wholly in page 0x102, which must not be linked twice: two links, not three.
    ShardManifestEntry e = fn_entry(0x80101FF0u, 0x20);  // pages 0x101 and 0x102
    e.range_start[1] = 0x80102800u;                         // page 0x102 again
    e.range_length[1] = 0x10;
    e.range_count = 2;
    ASSERT_EQ(cand_register(0x101FF0u, nullptr, &e, 0, 2), 1);
    EXPECT_EQ(overlay_loader_range_link_count(), 2);
    // With no buffer and a capacity of 0 the call only reports how many candidates the page has.
    EXPECT_EQ(overlay_loader_range_page_candidates(0x101, nullptr, 0), 1);
    EXPECT_EQ(overlay_loader_range_page_candidates(0x102, nullptr, 0), 1);
}

// 32,760 candidates registered: ten more do not fit.
void fill_candidates(int n) {
    for (int i = 0; i < n; ++i) {
        // Entries are 8 bytes apart with 4-byte ranges, so none overlap. Even a full table of
        // 32768 ends at 0x80240000 and never reaches the functions around kEntry.
        const ShardManifestEntry e = fn_entry(0x80200000u + uint32_t(i) * 8u, 4);
        ASSERT_EQ(cand_register(e.entry & 0x1FFFFFFFu, nullptr, &e, 0, 1), 1);
    }
}

ManifestSpec ten_functions() {
    ManifestSpec spec;
    // Ten adjacent functions of 0x10 bytes, from 0x80100000 up to 0x801000A0, matching the exports
    // of the "multi" library.
    for (uint32_t i = 0; i < 10; ++i) spec.entries.push_back(fn_entry(kEntry + i * 0x10u, 0x10));
    return spec;
}

TEST_F(ShardLoader, AnIndexedLibraryThatCannotFitIsSuppressedForGood) {
    const fs::path p = add_shard(tier_dir(), kName, "multi", ten_functions());
    // The index has to be built before the load, since its count of 10 functions lets the loader
    // refuse the library without opening it.
    index_cache();
    ASSERT_EQ(g_cache_idx_count, 1);
    ASSERT_EQ(g_cache_idx[0].indexed, 10);
    // Leaves 8 free slots for 10 functions. Registering the 8 that fit is not allowed; a library
    // goes in whole or not at all.
    fill_candidates(kCandCap - 8);
    EXPECT_EQ(load_one_dll(p.c_str(), nullptr), 0);
    EXPECT_EQ(msg(), "*** CANDIDATE TABLE SHORTFALL (32768): suppressing " + p.string() +
                         " (10 manifest candidates, 8 slots remain); native coverage is falling back to the "
                         "interpreter");
    EXPECT_EQ(g_cache_idx[0].suppressed, 1);
    // The overflow grows by all ten functions, not just by the two that lack a slot.
    EXPECT_EQ(overlay_loader_candidate_overflow(), 10u);
    // Clearing the old text first lets the next check tell silence from a message left over from
    // the first attempt.
    overlay_loader_msg_clear();
    EXPECT_EQ(load_one_dll(p.c_str(), nullptr), 0);
    EXPECT_EQ(msg(), "") << "a suppressed library is refused without a word";
    EXPECT_EQ(overlay_loader_candidate_count(), kCandCap - 8);
    EXPECT_EQ(dlopen(p.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "it was never loaded";
}

TEST_F(ShardLoader, ALibraryOutsideTheIndexThatCannotFitIsRejectedAfterItsChecks) {
    // The shard lies outside tier_dir() and no index is built here, so the shortage is found only
    // during the load itself. The message differs, but again nothing is registered and all ten
    // count as overflow.
    const fs::path p = add_shard(root / "published" / "gcc", kName, "multi", ten_functions());
    fill_candidates(kCandCap - 8);
    EXPECT_EQ(load_one_dll(p.c_str(), nullptr), 0);
    EXPECT_EQ(msg(), "*** CANDIDATE TABLE SHORTFALL (32768): rejecting complete " + p.string() +
                         " pair (10 manifest candidates); native coverage is falling back to the interpreter");
    EXPECT_EQ(overlay_loader_candidate_overflow(), 10u);
    EXPECT_EQ(overlay_loader_dll_count(), 0);
}

TEST_F(ShardLoader, AFullTableCountsEveryFurtherRegistration) {
    fill_candidates(kCandCap);
    const ShardManifestEntry e = fn_entry(kEntry);
    // Its higher tier does not help: a full table evicts nothing, so the new candidate is dropped
    // and counted.
    EXPECT_EQ(cand_register(0x100000u, nullptr, &e, 0, 2), 0);
    EXPECT_EQ(overlay_loader_candidate_overflow(), 1u);
    EXPECT_EQ(overlay_loader_registered_count(), kCandCap);
}

TEST_F(ShardLoader, StartUpLoadsBiosResidentShardsAndGoesActive) {
    // A BIOS-resident shard under the fixture's one function.
    const fs::path p = add_shard(tier_dir(), "00001000_00000001.dll", "good", one_function());
    // The .resident file beside the library marks it for loading at start-up. The second shard has
    // none, so it is indexed and left alone.
    write_text(fs::path(p).replace_extension(".resident"), "kelvane bios resident shard v1\n");
    add_shard(tier_dir(), "00100000_00000002.dll", "good", one_function());  // not resident: stays lazy
    EXPECT_EQ(overlay_loader_active(), 0);
    init();
    EXPECT_EQ(overlay_loader_active(), 1);
    EXPECT_EQ(overlay_loader_candidate_count(), 1);
    ASSERT_EQ(overlay_loader_loaded_path_count(), 1);
    EXPECT_STREQ(overlay_loader_loaded_path(0), p.c_str());
    EXPECT_EQ(msg(), "preloaded 1 exact-guarded BIOS resident shard(s), 1 candidates");
    // Both manifests are in the lazy index, the preloaded one included, although only one library
    // was loaded.
    EXPECT_EQ(overlay_loader_lazy_manifest_count(), 2);
}

TEST_F(ShardLoader, TheLoadedPathTableRefusesPastItsSize) {
    const fs::path p = add_shard(tier_dir(), kName, "good", one_function());
    // Fill the table with duplicate pairs: each is recorded as loaded.
    ManifestSpec paired = one_function();
    paired.pair = true;
    const fs::path first = add_shard(tier_dir(), "00100000_00000002.dll", "pair", paired);
    ASSERT_EQ(load_one_dll(first.c_str(), nullptr), 1);
    // The first pair already holds one place, so the loop starts at 1 and adds 4095 more paths to
    // reach the limit of 4096.
    for (int i = 1; i < kLoadedPathCap; ++i) {
        char name[32];
        // The suffix starts with 1 and so never collides with the names above; i = 1 gives
        // 00100000_10000001.dll.
        std::snprintf(name, sizeof name, "00100000_1%07X.dll", unsigned(i));
        const fs::path d = tier_dir() / name;
        // A hard link gives each entry its own path without thousands of copies of the library.
        fs::create_hard_link(first, d);
        fs::copy_file(fs::path(first).replace_extension(".ranges"), fs::path(d).replace_extension(".ranges"));
        ASSERT_EQ(load_one_dll(d.c_str(), nullptr), -1) << i;
    }
    EXPECT_EQ(load_one_dll(p.c_str(), nullptr), 0);
    EXPECT_EQ(msg(), "*** LOADED-DLL TABLE FULL (4096): refusing " + p.string() +
                         " -- its region stays interpreted. Raise MAX_LOADED_DLLS.");
}

struct SwitchCase {
    const char* name;
    const char* value;
    const char* message;
};

TEST_F(ShardLoader, StartUpReadsEachSwitchOnceAndSaysSo) {
    // The first list mixes commas, a space and a tab. Zero, the empty field and the repeat of
    // 0x100000 are dropped, leaving 3 entries. Numbers take C prefixes, so the budget "010" is
    // octal 8, and a rate limit of 0 is raised to 1.
    const SwitchCase cases[] = {
        {"PSX_NATIVE_BLOCK", "0x80100000, 0x1F000\t0 0x00100000,,7",
         "PSX_NATIVE_BLOCK seeded 3 native-block entries from '0x80100000, 0x1F000\t0 0x00100000,,7'"},
        {"PSX_NATIVE_BLOCK", "0x80100000", "PSX_NATIVE_BLOCK seeded 1 native-block entry from '0x80100000'"},
        {"PSX_OVERLAY_NATIVE_OFF", "1", "PSX_OVERLAY_NATIVE_OFF set: native overlay exec OFF from boot"},
        {"PSX_OVERLAY_IRQ_SUPPRESS", "yes", "PSX_OVERLAY_IRQ_SUPPRESS set: native overlay IRQ checks suppressed from boot"},
        {"PSX_OVERLAY_IRQ_RATELIMIT", "0x4", "PSX_OVERLAY_IRQ_RATELIMIT set: native overlay IRQ checks every 4 call(s)"},
        {"PSX_OVERLAY_IRQ_RATELIMIT", "0", "PSX_OVERLAY_IRQ_RATELIMIT set: native overlay IRQ checks every 1 call(s)"},
        {"PSX_OVERLAY_IRQ_BUDGET", "010", "PSX_OVERLAY_IRQ_BUDGET set: native overlay IRQ checks every 8 guest cycle(s)"},
        {"PSX_OVERLAY_IRQ_NO_CDROM", "1", "PSX_OVERLAY_IRQ_NO_CDROM set: native overlay CDROM-only IRQ checks suppressed"},
        {"PSX_OVERLAY_IRQ_DEFER_CDROM", "1", "PSX_OVERLAY_IRQ_DEFER_CDROM set: native overlay CDROM IRQ delivery deferred"},
        {"PSX_OVERLAY_IRQ_POST_PUMP", "1", "PSX_OVERLAY_IRQ_POST_PUMP set: native overlay dispatch-return IRQ pump enabled"},
        {"PSX_OVERLAY_DIFF", "1", "PSX_OVERLAY_DIFF set: native/interp shadow diff ON from boot"},
        {"PSX_OVERLAY_DIFF_ADDR", "0x80100000", "PSX_OVERLAY_DIFF_ADDR set: shadow diff restricted to 0x80100000"},
    };
    for (const SwitchCase& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + c.value);
        forget();
        setenv(c.name, c.value, 1);
        // Settings are read once and kept, so the reset must come after setenv and before init(),
        // or start-up would work with the values of the previous case.
        env_reset_for_test();
        init();
        EXPECT_EQ(msg(), c.message);
    }
    const OverlayIrqPolicy& irq = *overlay_irq_policy();
    forget();
    setenv("PSX_NATIVE_BLOCK", "0x80100000, 0x1F000\t0 0x00100000,,7", 1);
    setenv("PSX_OVERLAY_NATIVE_OFF", "1", 1);
    setenv("PSX_OVERLAY_IRQ_SUPPRESS", "1", 1);
    setenv("PSX_OVERLAY_IRQ_RATELIMIT", "4", 1);  // only without the suppression
    setenv("PSX_OVERLAY_IRQ_BUDGET", "100", 1);
    setenv("PSX_OVERLAY_IRQ_POST_PUMP", "1", 1);
    // The switch is present but "0", and diff_mode must come out as 0, so its value counts and not
    // just its presence. The address restriction is stored all the same.
    setenv("PSX_OVERLAY_DIFF", "0", 1);
    setenv("PSX_OVERLAY_DIFF_ADDR", "0x80100000", 1);
    setenv("PSX_RUNTIME_PERF_DIAG", "1", 1);
    env_reset_for_test();
    init();
    uint32_t block[8] = {};
    ASSERT_EQ(overlay_loader_native_block_list(block, 8), 3);
    EXPECT_EQ(block[0], 0x100000u);
    EXPECT_EQ(block[1], 0x1F000u);
    EXPECT_EQ(block[2], 7u);
    EXPECT_EQ(overlay_loader_get_native_exec(), 0);
    EXPECT_EQ(irq.suppress, 1);
    // Suppression wins: the rate limit of 4 is not stored, while the cycle budget and the pump
    // setting still are.
    EXPECT_EQ(irq.ratelimit, 0u);
    EXPECT_EQ(irq.budget_cycles, 100u);
    EXPECT_EQ(irq.last_check_cycle, -1);
    EXPECT_EQ(irq.post_dispatch_pump, 1);
    EXPECT_EQ(irq.suppress_cdrom_only, 0);
    EXPECT_EQ(overlay_shadow_settings()->diff_mode, 0);
    EXPECT_EQ(overlay_shadow_settings()->diff_addr, 0x80100000u);
    EXPECT_EQ(overlay_loader_native_hot_enabled(), 1);
    // Read once: a change after start-up is not seen until a test reset.
    setenv("PSX_OVERLAY_NATIVE_OFF", "0", 1);
    init();
    EXPECT_EQ(overlay_loader_get_native_exec(), 0);
}

TEST_F(ShardLoader, TheNativeBlocklistHoldsSixtyFourDistinctAddresses) {
    // Each add returns the new length of the list. The addresses are the physical values 4, 8 and
    // so on up to 0x100, given with the 0x80000000 segment.
    for (uint32_t i = 1; i <= 64; ++i) ASSERT_EQ(overlay_loader_native_block_add(0x80000000u | (i * 4)), int(i));
    // An address already listed returns the present length even when the list is full. Only a new
    // address is refused with -1.
    EXPECT_EQ(overlay_loader_native_block_add(4), 64) << "already listed (physical part)";
    EXPECT_EQ(overlay_loader_native_block_add(0x1000), -1);
    // 0xA0000008 has the physical part 8, the second address added, so the segment does not
    // matter. Only this match counts as a hit; the query for 0x1000 does not.
    EXPECT_EQ(overlay_native_blocked(0xA0000008u), 1);
    EXPECT_EQ(overlay_native_blocked(0x1000), 0);
    EXPECT_EQ(overlay_loader_native_block_hits(), 1u);
    overlay_loader_native_block_clear();
    EXPECT_EQ(overlay_loader_native_block_list(nullptr, 0), 0);
    EXPECT_EQ(overlay_loader_native_block_hits(), 0u);
}

TEST_F(ShardLoader, ALoadThatRegistersRaisesTheLoaderGenerationPastZeroToOne) {
    const fs::path p = add_shard(tier_dir(), kName, "good", one_function());
    // The loader generation starts at the largest 32-bit value, so the next increment would give
    // 0. Zero is skipped and the load must leave it at 1.
    overlay_lazy_set_generations_for_test(0, 0xFFFFFFFFu);
    // The miss is noted and confirmed before the load, so the final check shows that the load
    // itself removed it, even though the generation wrapped.
    overlay_lazy_miss_note(0x80100000u);
    ASSERT_EQ(overlay_lazy_miss_hit(0x80100000u), 1);
    ASSERT_EQ(load_one_dll(p.c_str(), nullptr), 1);
    EXPECT_EQ(overlay_lazy_loader_gen(), 1u);
    EXPECT_EQ(overlay_lazy_miss_hit(0x80100000u), 0) << "the miss cache was emptied";
}

}  // namespace
