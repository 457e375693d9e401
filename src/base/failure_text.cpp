#include "base/failure_text.hpp"

#include <fmt/format.h>

#include "base/text.hpp"

namespace varuno::base {

namespace {

std::string_view sentence(Trouble trouble) {
    switch (trouble) {
        case Trouble::read:
            return "'{}' 파일을 읽지 못했습니다";
        case Trouble::folder:
            return "'{}' 폴더를 읽지 못했습니다";
        case Trouble::archive:
            return "'{}' 압축 파일이 손상되었거나 읽을 수 없습니다";
        case Trouble::document:
            return "'{}' 문서의 형식이 올바르지 않습니다";
        case Trouble::text:
            return "'{}' 파일의 문자 형식을 확인해 주세요";
        case Trouble::answer:
            return "{} 응답의 형식이 올바르지 않습니다";
    }
    return "'{}' 파일을 읽지 못했습니다";
}

bool is_hangul(char32_t cp) {
    return (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0x1100 && cp <= 0x11FF) ||
           (cp >= 0x3130 && cp <= 0x318F);
}

// Our sentences are Korean; the libraries and the system write none, though a reader may quote
// the value it refused ("invalid type: string \"가\""). A quote that never closes quotes nothing:
// it is a character of a name, and the Korean after it still counts.
bool is_korean_sentence(std::string_view text) {
    char32_t quote = 0;
    for (std::size_t i = 0; i < text.size();) {
        auto step = utf8_step(text, i);
        i += step.length;
        if (!step.valid) continue;
        if (quote) {
            if (step.cp == quote) quote = 0;
        } else if (step.cp == U'"' || step.cp == U'`') {
            if (text.find(step.cp == U'"' ? '"' : '`', i) == std::string_view::npos) continue;
            quote = step.cp;
        } else if (is_hangul(step.cp)) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::string with_cause(std::string_view sentence, std::string_view cause) {
    std::string text(sentence);
    if (cause.empty()) return text;
    if (text.ends_with('.')) text.pop_back();
    return text + ": " + std::string(cause);
}

Failure told(Trouble trouble, std::string_view name, Failure cause) {
    if (is_korean_sentence(cause.message)) return cause;
    return Failure(with_cause(fmt::format(fmt::runtime(sentence(trouble)), name), cause.message),
                   std::move(cause.code));
}

}  // namespace varuno::base
