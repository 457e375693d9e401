// The machine facts as the system files give them: sample texts for the readers' rules, and the
// real files of this machine for what must always hold.
#include "platform/system_info.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/process_table.hpp"

using namespace varuno::platform;

namespace {

TEST(SystemInfo, MemoryComesFromTotalAndAvailableInKib) {
    // The file counts in KiB and the result in bytes, hence the factor 1024. MemFree is there to
    // be passed over: available memory is its own line, not the free figure.
    EXPECT_EQ(
        parse_meminfo("MemTotal:       16384000 kB\nMemFree: 1 kB\nMemAvailable:   10240000 kB\n"),
        (MemoryInfo{16384000ull * 1024, 10240000ull * 1024}));
    // A total without MemAvailable gives no result at all, not a half-filled one.
    EXPECT_EQ(parse_meminfo("MemTotal: 100 kB\n"), std::nullopt);
    auto real = read_memory_info();
    ASSERT_TRUE(real);
    EXPECT_GT(real->total_bytes, 0u);
    EXPECT_LE(real->available_bytes, real->total_bytes);
}

TEST(SystemInfo, UnwrittenBytesAreDirtyAndWriteback) {
    // 2048 + 1024 = 3072 KiB. WritebackTmp begins with the same letters as Writeback but must not
    // be added, so the name has to match up to its colon.
    EXPECT_EQ(
        parse_unwritten_bytes("Dirty:      2048 kB\nWriteback:   1024 kB\nWritebackTmp: 9 kB\n"),
        3072u * 1024);
    // Both lines are needed: a missing Writeback is not read as zero.
    EXPECT_EQ(parse_unwritten_bytes("Dirty: 2048 kB\n"), std::nullopt);
    EXPECT_TRUE(read_unwritten_bytes());
}

TEST(SystemInfo, FileSystemSyncsReportErrorsFromKernel5_8) {
    // The parts compare as numbers: 5.10 is later than 5.8, though as text or as a decimal it
    // would come first. A release without a readable major and minor number counts as not
    // reporting.
    for (auto [release, reports] : {std::pair{"5.8.0-63-generic", true},
                                    {"6.1.0-18-amd64", true},
                                    {"5.10", true},
                                    {"5.7.19", false},
                                    {"4.19.0-26-amd64", false},
                                    {"5", false},
                                    {"", false},
                                    {"x.y", false}}) {
        EXPECT_EQ(release_reports_sync_errors(release), reports) << release;
    }
}

TEST(SystemInfo, ProcessorsAreListedWithTheirBrandAndDistinctCores) {
    const char* two_threads_one_core =
        "processor\t: 0\nmodel name\t:  Example CPU 9000  \nphysical id\t: 0\ncore id\t\t: 0\n\n"
        "processor\t: 1\nmodel name\t: Example CPU 9000\nphysical id\t: 0\ncore id\t\t: 0\n\n"
        "processor\t: 2\nmodel name\t: Example CPU 9000\nphysical id\t: 0\ncore id\t\t: 1\n";
    // Processors 0 and 1 share core id 0 and processor 2 has core id 1: three brands, one per
    // processor, but two physical cores. The blanks around the first brand are trimmed.
    auto info = parse_cpuinfo(two_threads_one_core);
    EXPECT_EQ(info.brands.size(), 3u);
    EXPECT_EQ(info.brands[0], "Example CPU 9000");
    EXPECT_EQ(info.physical_cores, 2u);
    // Without core ids (some ARM systems) the physical count is unknown, the processors not.
    auto arm = parse_cpuinfo("processor\t: 0\nBogoMIPS\t: 50\n\nprocessor\t: 1\nBogoMIPS\t: 50\n");
    // A processor without a model name still gets an empty entry, so the length of the list
    // remains the processor count.
    EXPECT_EQ(arm.brands, (std::vector<std::string>{"", ""}));
    EXPECT_EQ(arm.physical_cores, std::nullopt);
    EXPECT_FALSE(read_processors().brands.empty());
}

TEST(SystemInfo, OsNameIsThePrettyNameElseNameAndVersion) {
    EXPECT_EQ(parse_os_release(
                  "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n"),
              "Debian GNU/Linux 12 (bookworm)");
    // With no PRETTY_NAME, NAME and VERSION_ID are joined by a space, and single quotes are
    // stripped like double ones.
    EXPECT_EQ(parse_os_release("NAME=Arch\nVERSION_ID='1'\n"), "Arch 1");
    EXPECT_EQ(parse_os_release("ID=x\n"), std::nullopt);
}

TEST(SystemInfo, MountLinesGiveTheUnescapedPointAndTheDevice) {
    // In mountinfo a space inside a path is written as the octal escape \040. The line that does
    // not parse is left out without spoiling the two good ones.
    auto mounts = parse_mountinfo(
        "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "23 22 259:3 / /home/a\\040b rw - ext4 /dev/nvme0n1p3 rw\n"
        "broken line\n");
    ASSERT_EQ(mounts.size(), 2u);
    EXPECT_EQ(mounts[0].mount_point, "/");
    EXPECT_EQ(mounts[0].major, 8u);
    EXPECT_EQ(mounts[1].mount_point, "/home/a b");
    EXPECT_EQ(mounts[1].minor, 3u);
    auto disks = list_disks();
    ASSERT_FALSE(disks.empty());
    for (const auto& disk : disks) EXPECT_TRUE(disk.mount_point.is_absolute());
    // A failed read becomes 0 and so fails this check too.
    EXPECT_GT(mount_size_bytes("/").value_or(0), 0u);
}

TEST(SystemInfo, TheCgroupQuotaRoundsUpAndMaxMeansNoLimit) {
    EXPECT_EQ(parse_cpu_max("max 100000\n"), std::nullopt);
    // The two numbers are quota and period in microseconds. 150000 / 100000 is 1.5 and gives 2;
    // 1000 / 100000 is 0.01 and gives 1, so a small quota does not end up as zero processors.
    EXPECT_EQ(parse_cpu_max("200000 100000\n"), 2u);
    EXPECT_EQ(parse_cpu_max("150000 100000"), 2u);
    EXPECT_EQ(parse_cpu_max("1000 100000"), 1u);
    EXPECT_EQ(parse_cpu_max("x"), std::nullopt);
    auto count = available_cpu_count();
    ASSERT_TRUE(count);
    EXPECT_GE(*count, 1u);
}

TEST(SystemInfo, TheReaderSeesThisProcessAndDropsEndedOnes) {
    ProcessReader reader;
    const pid_t self = ::getpid();
    // No process has an entry under id 0, so it plays the part of one that has ended.
    const pid_t none = 0;
    const pid_t pids[] = {self, none};
    reader.refresh(pids);
    const auto* read = reader.find(self);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->start_time, process_start_time(self));
    EXPECT_GT(read->memory_bytes, 0u);
    EXPECT_EQ(read->cpu_usage, 0.0f);  // nothing to measure against yet
    EXPECT_EQ(reader.find(none), nullptr);
    // A refresh keeps only the ids it is given, so an empty list drops this process although it
    // still runs. The pointer read above is not used past this point.
    reader.refresh({});
    EXPECT_EQ(reader.find(self), nullptr);
}

}  // namespace
