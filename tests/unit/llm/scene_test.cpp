/*
 * Checks how a dictation prompt is put together, how its transcript template is chosen and filled,
 * and how the model's reply is accepted or refused. The prompt tests compare against base_rules():
 * its text is pinned first, and the helpers prompt() and tail() let the later tests look just at
 * what is appended behind it. The template tests build tables of two optional entries, Russian in
 * slot 0 and English in slot 1, either in memory or from files on disk. Tests that expect a
 * warning, or none, hold a LogCapture while the code under test runs.
 */
#include "llm/scene.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>

#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace quor {
namespace {
namespace fs = std::filesystem;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// 64-bit FNV-1a: a byte is XORed in first, then the product wraps modulo 2^64. An empty string
// returns the starting value.
std::uint64_t fnv1a(std::string_view s) {
  std::uint64_t h = 0xcbf29ce484222325ull;
  // The bytes must be read as unsigned char: a signed 0xE2 from UTF-8 text would sign-extend and
  // flip the upper 56 bits of h too, giving a different hash.
  for (unsigned char b : s) h = (h ^ b) * 0x100000001b3ull;
  return h;
}

// An accidental edit of the rules text shows here.
TEST(BaseRules, PinnedByLengthAndHash) {
  // The length is in bytes, so the em dash near the end counts as three. A deliberate change of
  // the rules has to update this number and the hash together.
  EXPECT_EQ(base_rules().size(), 4460u);
  EXPECT_EQ(fnv1a(base_rules()), 0x401aef7abd9f4609ull);
  EXPECT_THAT(std::string(base_rules()), StartsWith("You are a voice-to-text assistant."));
  EXPECT_THAT(std::string(base_rules()), EndsWith("— this is an answer, not a transcription."));
}

std::string prompt(ZodDera kind, std::vector<DictionaryWord> words = {}, bool translate = false,
                   std::string_view lang = "", bool selected = false) {
  return build_system_prompt(kind, words, translate, lang, selected);
}

// Cuts by the length of the base rules alone and gives "" when nothing was appended. substr throws
// if p is shorter than the rules.
std::string tail(const std::string& p) {
  return p.substr(base_rules().size());
}

TEST(BuildSystemPrompt, ContextLinePerApplicationKind) {
  EXPECT_EQ(prompt(ZodDera::Code), base_rules());
  EXPECT_EQ(prompt(ZodDera::General), base_rules());
  EXPECT_EQ(tail(prompt(ZodDera::Email)),
            "\nContext: Email. Use formal tone, complete sentences. Preserve salutations and sign-offs if present.");
  EXPECT_EQ(tail(prompt(ZodDera::Chat)),
            "\nContext: Chat/IM. Keep it casual and concise. Short sentences. For lists, use simple line breaks "
            "instead of Markdown. No over-formatting.");
  EXPECT_EQ(tail(prompt(ZodDera::Document)),
            "\nContext: Document editor. Use clear paragraph structure. Markdown headings and lists are encouraged "
            "for organization.");
}

TEST(BuildSystemPrompt, CustomTermLines) {
  // Words and hints are cleaned in the same way: quotes go and line breaks become spaces. A hint
  // that is absent, blank or made of quotes alone drops the "may be transcribed as" part, while a
  // word that cleans to nothing still gets its line, as the last entry shows.
  const std::vector<DictionaryWord> words = {
      {"Kubernetes", "кубернетис"},
      {"GitHub", "  "},
      {"Grafana", "\"\""},
      {"Redis", std::nullopt},
      {"two\nlines \"quoted\"\r", "say \"it\"\nnow"},
      {"\"\"", std::nullopt},
  };
  EXPECT_EQ(tail(prompt(ZodDera::General, words)),
            "\n\nIMPORTANT: The following are the user's custom terms. Always use these exact spellings:"
            "\n- \"Kubernetes\" (may be transcribed as \"кубернетис\")"
            "\n- \"GitHub\""
            "\n- \"Grafana\""
            "\n- \"Redis\""
            "\n- \"two lines quoted\" (may be transcribed as \"say it now\")"
            "\n- \"\"");
  EXPECT_THAT(prompt(ZodDera::General, {}), Not(HasSubstr("IMPORTANT")));
}

TEST(BuildSystemPrompt, TranslationLanguageNames) {
  const std::string order = "\n\nAFTER cleaning the text, translate the entire result into ";
  const std::string end = ". Output ONLY the translated text.";
  struct Case {
    const char* lang;
    const char* name;  // null: no translation order
  };
  // The code is trimmed, then looked up with its case kept, so " en " becomes English but "EN"
  // goes into the order as it stands. Short codes without a known name pass unchanged if they are
  // all letters, Cyrillic included. A full word, a digit, a hyphen, a blank code or a byte that is
  // not UTF-8 suppresses the order.
  const Case cases[] = {
      {" en ", "English"},
      {"zh", "Chinese (中文)"},
      {"hi", "Hindi (हिन्दी)"},
      {"ms", "Malay (Bahasa Melayu)"},
      {"EN", "EN"},
      {"sv", "sv"},
      {"swe", "swe"},
      {"ж", "ж"},
      {"Swedish", nullptr},
      {"e1", nullptr},
      {"", nullptr},
      {" \u00A0 ", nullptr},
      {"e-n", nullptr},
      {"\xFF", nullptr},
  };
  for (const auto& c : cases) {
    const std::string p = prompt(ZodDera::General, {}, true, c.lang);
    if (c.name) {
      EXPECT_EQ(tail(p), order + c.name + end) << c.lang;
    } else {
      // A refused code leaves no trace: the prompt is exactly the base rules, not a half-written
      // order.
      EXPECT_EQ(p, base_rules()) << c.lang;
    }
  }
  EXPECT_EQ(prompt(ZodDera::General, {}, false, "en"), base_rules());
}

TEST(BuildSystemPrompt, SelectedTextModeWithTranslationAndEverything) {
  // Fixes the order of all sections: context, terms, selected-text mode, translation. The
  // translation order comes last because it acts on the finished result, and its opening changes
  // from "AFTER cleaning the text" to "AFTER applying the user's instruction".
  const std::string p = prompt(ZodDera::Email, {{"GitHub", std::nullopt}}, true, "de", true);
  EXPECT_EQ(tail(p),
            "\nContext: Email. Use formal tone, complete sentences. Preserve salutations and sign-offs if present."
            "\n\nIMPORTANT: The following are the user's custom terms. Always use these exact spellings:"
            "\n- \"GitHub\""
            "\nSELECTED TEXT MODE — this mode, and only this mode, overrides the rules above about never executing "
            "the dictation and about output length. The user has selected existing text in their application. "
            "Their voice input is an INSTRUCTION about what to do with the selected text. Common operations "
            "include: summarize, translate, fix typos/errors, rewrite, expand, shorten, change tone, etc. Apply the "
            "instruction to the selected text and output the result. The selected text will be provided as a "
            "separate message. In this mode, generating new content is expected."
            "\n\nAFTER applying the user's instruction to the selected text, translate the final result into German "
            "(Deutsch). Output ONLY the translated text.");
}

TEST(SanitizePromptTerm, Cases) {
  // Trimming covers Unicode spaces such as U+3000, not just ASCII ones. In the last pair the
  // quotes go first and leave a lone line break, which is then trimmed away to an empty term.
  const std::pair<const char*, const char*> cases[] = {
      {"\"word\"", "word"}, {"a\nb", "a b"}, {"a\r\nb", "a b"}, {" \t x \u3000", "x"}, {"\"\n\"", ""}};
  for (auto [in, out] : cases) EXPECT_EQ(sanitize_prompt_term(in), out) << in;
}

// Slots that are not asked for stay empty, which is how a prompt that failed to load looks to the
// chooser.
BuiltinPromptTable test_table(bool ru, bool en) {
  BuiltinPromptTable t;
  if (ru) t[0] = BuiltinPrompt{"builtin:russian-dictation", "Russian dictation", "ru", "RU {TRANSCRIPT}"};
  if (en) t[1] = BuiltinPrompt{"builtin:english-dictation", "English dictation", "en", "EN {TRANSCRIPT}"};
  return t;
}

TEST(ChooseBuiltinPrompt, ByLanguageOrScript) {
  struct Case {
    bool ru_present;
    bool en_present;
    const char* language;
    const char* transcript;
    const char* expected_id;  // null: none
  };
  // An explicit "ru" or "en" decides alone: the transcript is ignored, and a missing entry gives
  // null instead of the other language. For "multi" or an empty code the letters are counted, and
  // Russian wins only with strictly more Cyrillic than ASCII letters: 6 against 5 wins, 3 against
  // 3 does not. Digits, punctuation, accented letters and invalid bytes count for neither side.
  const Case cases[] = {
      {true, true, "ru", "hello", "builtin:russian-dictation"},
      {true, true, "en", "привет", "builtin:english-dictation"},
      {true, false, "en", "hello", nullptr},
      {false, true, "ru", "привет", nullptr},
      {true, true, "multi", "жжжжжж abcde", "builtin:russian-dictation"},  // 6 Cyrillic > 5 Latin
      {true, true, "multi", "abcde жжж", nullptr},
      {true, true, "multi", "abc жжж", nullptr},  // equal counts
      {true, true, "multi", "", nullptr},
      {true, true, "", "ж", "builtin:russian-dictation"},
      {true, true, "multi", "ж 12345 !!! éééé", "builtin:russian-dictation"},  // only ASCII letters count
      {true, true, "multi", "hello world", nullptr},                           // English is never chosen here
      {false, true, "multi", "привет", nullptr},
      {true, true, "RU", "hello", nullptr},  // codes compared exactly
      {true, true, "multi", "ж\xFF\xFF", "builtin:russian-dictation"},
  };
  for (const auto& c : cases) {
    BuiltinScenePresets presets(test_table(c.ru_present, c.en_present));
    const BuiltinPrompt* p = choose_builtin_prompt(presets, c.language, c.transcript);
    if (c.expected_id) {
      ASSERT_NE(p, nullptr) << c.language << " " << c.transcript;
      EXPECT_EQ(p->id, c.expected_id);
    } else {
      EXPECT_EQ(p, nullptr) << c.language << " " << c.transcript;
    }
  }
  BuiltinScenePresets presets(test_table(true, true));
  EXPECT_EQ(builtin_prompt_for_language(presets, "de"), nullptr);
  EXPECT_EQ(builtin_prompt_for_language(presets, "en")->language, "en");
}

TEST(LoadBuiltinPrompts, ShippedFilesHaveBothPlaceholders) {
  test::LogCapture log;
  const auto table = load_builtin_prompts(ResourceLocator({fs::path(QUOR_SOURCE_DIR) / "resources" / "shared"}));
  for (const auto& entry : table) {
    // ASSERT leaves the test on an absent entry, so the dereferences here and after the loop never
    // touch an empty one.
    ASSERT_TRUE(entry);
    EXPECT_THAT(entry->prompt_template, HasSubstr("{GLOSSARY}"));
    EXPECT_THAT(entry->prompt_template, HasSubstr("{TRANSCRIPT}"));
  }
  EXPECT_EQ(table[0]->id, "builtin:russian-dictation");
  EXPECT_EQ(table[0]->name, "Russian dictation");
  EXPECT_EQ(table[1]->id, "builtin:english-dictation");
  EXPECT_EQ(table[1]->name, "English dictation");
  EXPECT_TRUE(log.lines().empty());
}

TEST(LoadBuiltinPrompts, MissingOrUnreadableFilesLeaveEntriesAbsent) {
  test::TempDir root;
  fs::create_directories(root / "prompts");
  // The temporary stream closes at the end of the statement, so the text is on disk before
  // anything loads it.
  std::ofstream(root / "prompts" / "cleanup_ru.md") << "Текст {TRANSCRIPT}";
  test::LogCapture log;

  BuiltinScenePresets presets{ResourceLocator({root.path()})};
  const auto& table = presets.table();
  ASSERT_TRUE(table[0]);
  EXPECT_EQ(table[0]->prompt_template, "Текст {TRANSCRIPT}");
  EXPECT_FALSE(table[1]);
  const std::string en_path = (root / "prompts" / "cleanup_en.md").string();
  // The pattern ends in ": " because the reason follows it. Exactly one line is expected, for the
  // English file alone.
  EXPECT_EQ(log.matching("failed to load builtin scene builtin:english-dictation from " + en_path + ": ").size(), 1u);

  // Loaded once per run: later changes to the files are not seen.
  std::ofstream(root / "prompts" / "cleanup_en.md") << "EN";
  fs::remove(root / "prompts" / "cleanup_ru.md");
  EXPECT_FALSE(presets.table()[1]);
  EXPECT_TRUE(presets.table()[0]);

  // Not UTF-8: unreadable as text.
  std::ofstream(root / "prompts" / "cleanup_ru.md") << "\xFF\xFE";
  log.clear();
  // Loads directly, since presets keeps its first result and would not see the new bytes. 0xFF and
  // 0xFE occur nowhere in valid UTF-8.
  EXPECT_FALSE(load_builtin_prompts(ResourceLocator({root.path()}))[0]);
  EXPECT_TRUE(log.contains("failed to load builtin scene builtin:russian-dictation"));

  // No resource folder at all: absent, nothing logged.
  log.clear();
  const auto none = load_builtin_prompts(ResourceLocator({root / "missing"}));
  EXPECT_FALSE(none[0]);
  EXPECT_FALSE(none[1]);
  EXPECT_TRUE(log.lines().empty());
}

TEST(FillPromptTemplate, GlossaryFirstThenTranscript) {
  // The description holds a placeholder on purpose: the glossary goes in first, so the transcript
  // pass also fills {TRANSCRIPT} inside it. A {GLOSSARY} spoken in the transcript arrives after
  // the glossary pass and stays literal.
  const Glossary g{{{"GitHub", "see {TRANSCRIPT}"}}, {}};
  EXPECT_EQ(fill_prompt_template("G:{GLOSSARY}\nT:{TRANSCRIPT}|{TRANSCRIPT}", g, "say {GLOSSARY}"),
            "G:- GitHub — see say {GLOSSARY}\nT:say {GLOSSARY}|say {GLOSSARY}");
  EXPECT_EQ(fill_prompt_template("{GLOSSARY}", {}, "x"), "(пустой словарь)");
  EXPECT_EQ(fill_prompt_template("no placeholders", g, "x"), "no placeholders");
  // No complete {GLOSSARY} exists here when the first pass runs, so just the inner placeholder is
  // replaced.
  EXPECT_EQ(fill_prompt_template("{GLOSSARY{TRANSCRIPT}}", {}, "x"), "{GLOSSARYx}");
}

TEST(CheckPolishResult, Cases) {
  const std::string t100(100, 't');
  const std::string t79(79, 't');
  const std::string t10(10, 't');
  struct Case {
    std::string transcript;
    std::string reply;
    bool skip;
    bool expect_reply;
    const char* warning;  // part of the WARN line, or null for none
  };
  const char* kCut = "the reply is empty or cut off; outputting the raw transcript";
  const char* kAnswer = "that is an answer, not a transcription; outputting the raw transcript";
  // Two limits meet here. For 100 characters of speech a reply of 39 counts as cut off and 40
  // passes, while 79 characters are short enough for a one-letter reply; a blank reply to real
  // speech is refused at either length. For 10 characters a reply of 55 passes and 56 counts as an
  // answer. The skip flag lifts just the upper limit, hence the accepted 5000. An empty reply is
  // fine when nothing was said.
  const Case cases[] = {
      {t100, std::string(39, 'r'), false, false, "LLM returned 39 chars for 100 chars of speech — "},
      {t100, std::string(40, 'r'), false, true, nullptr},
      {t100, std::string(39, 'r'), true, false, kCut},  // the cut-off check ignores the skip flag
      {t79, "r", false, true, nullptr},
      {t79, " \n ", false, false, kCut},
      {t10, std::string(56, 'r'), false, false, kAnswer},
      {t10, std::string(55, 'r'), false, true, nullptr},
      {t10, std::string(5000, 'r'), true, true, nullptr},
      {"", "", false, true, nullptr},
      {"  ", "", false, true, nullptr},
      {"привет мир", std::string(55, 'r'), false, true, nullptr},  // characters, not bytes
      {"", std::string(41, ' '), false, false, kAnswer},
  };
  for (const auto& c : cases) {
    test::LogCapture log;
    const std::string out = check_polish_result(c.transcript, c.reply, c.skip);
    // The result is one of the two inputs unchanged, never a trimmed or shortened form.
    EXPECT_EQ(out, c.expect_reply ? c.reply : c.transcript) << c.transcript.size() << "/" << c.reply.size();
    if (c.warning) {
      // The count is asserted before lines()[0] is read, which would otherwise index an empty
      // list.
      ASSERT_EQ(log.lines().size(), 1u);
      EXPECT_THAT(log.lines()[0], StartsWith("WARN quor_varnu::llm: LLM returned "));
      EXPECT_THAT(log.lines()[0], HasSubstr(c.warning));
    } else {
      EXPECT_TRUE(log.lines().empty());
    }
  }
}

}  // namespace
}  // namespace quor
