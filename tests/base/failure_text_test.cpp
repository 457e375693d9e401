/*
 * Checks how a low-level failure becomes a sentence for the user. `told` wraps a library's text in
 * a Korean sentence picked by the kind of trouble and naming the file or service, but lets a
 * message that is already such a sentence through. `with_cause` does the joining of sentence and
 * cause, and the reader of outside JSON is checked to join its own sentence in the same form.
 */
#include "base/failure_text.hpp"
#include "base/outside_json.hpp"

#include <gtest/gtest.h>

using namespace varuno;
using base::Trouble;

TEST(FailureText, LibraryTextsBecomeTheCauseOfASentenceNamingTheFile) {
    // The rows pin how the two kinds of text are told apart: Korean inside a double-quoted value
    // still counts as library text and is wrapped, while Korean outside such quotes marks a
    // finished sentence. An empty cause leaves the sentence without a colon.
    struct Case {
        Trouble trouble;
        const char* name;
        const char* cause;
        const char* told;
    } cases[] = {
        {Trouble::archive, "a.jar", "CRC error",
         "'a.jar' 압축 파일이 손상되었거나 읽을 수 없습니다: CRC error"},
        {Trouble::read, "options.txt", "No such file or directory",
         "'options.txt' 파일을 읽지 못했습니다: No such file or directory"},
        {Trouble::document, "backup.json", "EOF while parsing an object at line 1 column 1",
         "'backup.json' 문서의 형식이 올바르지 않습니다: EOF while parsing an object at line 1 "
         "column 1"},
        {Trouble::text, "options.txt", "Invalid or incomplete multibyte or wide character",
         "'options.txt' 파일의 문자 형식을 확인해 주세요: Invalid or incomplete multibyte or wide "
         "character"},
        {Trouble::answer, "Modrinth", "missing field `title`",
         "Modrinth 응답의 형식이 올바르지 않습니다: missing field `title`"},
        // A reader quoting a Korean value is still the reader's text.
        {Trouble::answer, "Modrinth", "invalid type: string \"가\", expected u64",
         "Modrinth 응답의 형식이 올바르지 않습니다: invalid type: string \"가\", expected u64"},
        {Trouble::read, "a.jar", "", "'a.jar' 파일을 읽지 못했습니다"},
        // Our own sentences pass as they are, also when they start with a name.
        {Trouble::archive, "a.jar", "모드 설명을 읽을 수 없습니다.",
         "모드 설명을 읽을 수 없습니다."},
        {Trouble::read, "a.jar", "Sodium은 전용 서버용 파일입니다.",
         "Sodium은 전용 서버용 파일입니다."},
        // A name holding one double quote does not hide the Korean after it.
        {Trouble::read, "a\"b.zip", "'a\"b.zip' 파일을 읽지 못했습니다: Permission denied",
         "'a\"b.zip' 파일을 읽지 못했습니다: Permission denied"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(base::told(c.trouble, c.name, Failure(c.cause)).message, c.told) << c.cause;

    // A success passes through `told` with its value unchanged.
    const Result<int> passed = 7;
    EXPECT_EQ(base::told(Trouble::read, "x", passed), passed);
    // Rewording touches the message; the error code must survive for callers that branch on it.
    EXPECT_EQ(base::told(Trouble::read, "x", Failure("gone", "code")).code, "code");
}

TEST(FailureText, ASentenceAndItsCauseJoinWithoutADoublePunctuation) {
    // The sentence's full stop gives way to the colon, so the result never reads ".:".
    EXPECT_EQ(base::with_cause("Fabric 모드 설명 파일이 올바르지 않습니다.", "recursion limit exceeded"),
              "Fabric 모드 설명 파일이 올바르지 않습니다: recursion limit exceeded");
    // Without a full stop at the end nothing is cut before the colon is added.
    EXPECT_EQ(base::with_cause("'a' 파일을 읽지 못했습니다", "EOF"), "'a' 파일을 읽지 못했습니다: EOF");
    // With no cause the sentence stays whole, full stop included.
    EXPECT_EQ(base::with_cause("읽지 못했습니다.", ""), "읽지 못했습니다.");
    // The shared reader of outside documents joins its sentence so.
    const auto refused = record::read_outside_json("{", "pack.mcmeta 형식이 올바르지 않습니다.");
    // "{" is an unfinished object. The check stops at the colon and leaves the parser's own
    // wording open.
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().message.starts_with("pack.mcmeta 형식이 올바르지 않습니다: "))
        << refused.error().message;
}
