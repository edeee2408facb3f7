// Shards the fake toolchain builds with gcc while a run goes on: each is
// committed by the poll after it was prepared and then runs natively in the
// guest program; announcing a loaded one again fails the run.
#include "tests/runtime/overlay/autocompile_fixture.h"
#include "tests/runtime/overlay/dispatch_fixture.h"

namespace autocompile_test {
namespace {

using PublishRun = AutocompileTestT<dispatch_test::DispatchTest>;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStdout;

TEST_F(PublishRun, BuiltShardIsCommittedOnTheNextPollAndRunsNatively) {
    using namespace dispatch_test;
    ManifestSpec spec;
    spec.entries = {image_entry(IMAGE_A)};
    const fs::path dll = tier_dir() / "00100000_00000001.dll";
    write_text(fs::path(dll).replace_extension(".ranges"), manifest_text(spec));
    init();
    ASSERT_TRUE(overlay_loader_active());
    EXPECT_EQ(call(IMAGE_A, 5), 6u) << "interpreted before the run";

    const std::string source = std::string(KELVANE_SOURCE_DIR) + "/tests/runtime/overlay/shards/shard.c";
    configure_fake("compile " + source + " " + dll.string() + " " + KELVANE_SOURCE_DIR +
                   "\nsay PSX_SHARD_RESULT ok=1 failed=0 skipped=0\n");
    CaptureStdout();
    ASSERT_EQ(autocompile_request(), 1);
    GetCapturedStdout();
    ASSERT_TRUE(wait_for([] { return status_num("publish_ready") == 1; })) << tail();
    EXPECT_EQ(overlay_loader_loaded_path_count(), 0) << "nothing commits off the emulation thread";
    autocompile_poll_main();
    ASSERT_EQ(overlay_loader_loaded_path_count(), 1);
    EXPECT_EQ(std::string(overlay_loader_loaded_path(0)), dll.string());
    EXPECT_EQ(status_num("publish_ready"), 0);
    EXPECT_EQ(call(IMAGE_A, 5), shard_value(5)) << "the built shard ran in place of image_a";
    EXPECT_GE(st().disp_native, 1u);
    ASSERT_TRUE(poll_to_idle());
    EXPECT_EQ(status_num("fails"), 0) << status();
    EXPECT_EQ(status_num("rescans"), 2) << "one commit, one finished run";
    EXPECT_EQ(status_num("publish_prepare_count"), 1);
    EXPECT_EQ(status_num("publish_ready_highwater"), 1);

    // The same shard announced again: the commit refuses it, so the run fails.
    configure_fake("say PSX_SHARD_PUBLISHED " + dll.string() + "\nsay PSX_SHARD_RESULT ok=1 failed=0 skipped=0\n");
    ASSERT_TRUE(run());
    EXPECT_EQ(status_num("fails"), 1) << status();
    EXPECT_EQ(status_num("consecutive_fails"), 1);
    EXPECT_EQ(overlay_loader_loaded_path_count(), 1);
    EXPECT_EQ(call(IMAGE_A, 7), shard_value(7)) << "what was committed stays";
}

}  // namespace
}  // namespace autocompile_test
