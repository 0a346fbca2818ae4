// Passes texts in many scripts into SQLite and back through Kestrove, and
// checks what arrives on each side.
//
//   kestrove_demo [database-file]
//   kestrove_demo --help
//
// Without an argument the database lives in memory. With one, the demo keeps
// its rows in a table of its own, kestrove_demo, which it empties first.

#include <Kestrove/UTF8String.h>
#include <Kestrove/VEXLConvert.h>
#include <Kestrove/Version.h>

#include <sqlite3.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

using Talvo::VEXL::Utility::Kestrove::UTF8String;
using Talvo::VEXL::Utility::Kestrove::VEXLConvert;

namespace {

// Stores each sample twice in one row, once as UTF-8 made by ToVEXLChar and once as UTF-16 units
// that SQLite converts itself, then reads both columns back and compares them. Run drives this: it
// opens a Database, inserts the samples with their index as row id, and fetches the rows by the
// same index. Well-formed samples must give equal bytes in both columns; for the others
// WithReplacement builds the text that has to come back. Mismatches gather in a list that decides
// the exit code, while errors that Database detects are thrown and end up in main.
struct Sample {
  const char* script;
  std::u16string text;
  // False relaxes the comparison with SQLite's own conversion and makes a stored U+FFFD mandatory
  // instead.
  bool wellFormed;
};

// The position in this list becomes the row id in Run, so inserting and selecting must walk the
// same order.
std::vector<Sample> Samples() {
  return {
      {"Latin with diacritics", u"Ærøskøbing, déjà vu, Łódź, São Paulo", true},
      {"Greek", u"Καλημέρα κόσμε, ὁ Ἄρης", true},
      {"Cyrillic", u"Съешь же ещё этих мягких булок", true},
      {"Hebrew", u"שָׁלוֹם עוֹלָם", true},
      {"Arabic", u"مرحبا بالعالم", true},
      {"Devanagari", u"नमस्ते दुनिया", true},
      {"Thai", u"สวัสดีชาวโลก", true},
      {"Chinese", u"你好，世界", true},
      {"Japanese", u"こんにちは、世界。カタカナ", true},
      {"Korean", u"안녕하세요 세계", true},
      {"Emoji", u"😀 🚀 🇫🇷", true},
      {"Emoji ZWJ sequence", u"👩\u200D👩\u200D👧\u200D👦 family", true},
      {"Lone surrogate", std::u16string(u"ab") + char16_t{0xD800} + u"cd", false},
  };
}

class Database {
public:
  explicit Database(const char* path) {
    if (sqlite3_open_v2(path, &mDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
      // SQLite may hand back a handle even when opening fails, and the message belongs to that
      // handle, so it is copied before the close. A null handle means that SQLite could not
      // allocate one. The destructor does not run when a constructor throws, so the handle has to
      // be closed here.
      const std::string message = mDb ? sqlite3_errmsg(mDb) : "out of memory";
      sqlite3_close(mDb);
      throw std::runtime_error("cannot open " + std::string(path) + ": " + message);
    }
  }
  ~Database() { sqlite3_close(mDb); }
  // The object owns the connection; a copy would close the same handle a second time.
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  void Exec(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(mDb, sql, nullptr, nullptr, &error) != SQLITE_OK) {
      // The message is allocated by SQLite, so it is copied into a string first and then released
      // with sqlite3_free, before the throw leaves the function.
      const std::string message = error ? error : "unknown error";
      sqlite3_free(error);
      throw std::runtime_error(std::string(sql) + ": " + message);
    }
  }

  // The statement belongs to the caller, who must finalize it before the connection closes.
  sqlite3_stmt* Prepare(const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    Check(sqlite3_prepare_v2(mDb, sql, -1, &stmt, nullptr), sql);
    return stmt;
  }

  // Accepts the two success codes of sqlite3_step, SQLITE_ROW and SQLITE_DONE, besides SQLITE_OK.
  // The error text describes the latest call on the connection, so a result has to be checked
  // before another call is made.
  void Check(int rc, const char* what) {
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
      throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(mDb));
    }
  }

private:
  sqlite3* mDb = nullptr;
};

std::string Bytes(const unsigned char* p, int n) {
  return std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(n));
}

std::string Hex(const std::string& bytes) {
  std::string out;
  char cell[4];
  for (const char b : bytes) {
    // Going through unsigned char stops sign extension where char is signed: the byte EF would
    // otherwise print as FFFFFFEF and be cut to FFF by the four-byte cell.
    std::snprintf(cell, sizeof cell, "%02X", static_cast<unsigned>(static_cast<unsigned char>(b)));
    out += out.empty() ? "" : " ";
    out += cell;
  }
  return out;
}

// The sample as UTF-8 for the terminal, cut after `points` code points.
std::string Shown(const std::u16string& text, std::size_t points) {
  const UTF8String s(text);
  // One byte more than the text, because GetUTF8String adds a zero byte after it; pop_back drops
  // that byte again.
  std::string bytes(static_cast<std::size_t>(s.UTF8Length()) + 1, '\0');
  s.GetUTF8String(reinterpret_cast<std::uint8_t*>(bytes.data()), s.UTF8Length());
  bytes.pop_back();
  std::size_t count = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Bytes of the form 10xxxxxx continue a character and are not counted, so the cut falls only
    // before a lead byte. With points = 2, the bytes 61 C3 A9 62 count 61 and C3, skip A9, and cut
    // before 62. A text of exactly `points` code points is returned whole.
    if ((static_cast<unsigned char>(bytes[i]) & 0xC0) != 0x80 && count++ == points) {
      return bytes.substr(0, i) + "…";
    }
  }
  return bytes;
}

// Gives the text expected after a trip through UTF-8: a valid surrogate pair is stepped over as a
// whole, and a surrogate without its partner becomes U+FFFD. The length stays the same, so 61 62
// D800 63 64 turns into 61 62 FFFD 63 64.
std::u16string WithReplacement(std::u16string text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t u = text[i];
    const bool high = u >= 0xD800 && u <= 0xDBFF;
    const bool low = u >= 0xDC00 && u <= 0xDFFF;
    if (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      ++i;
    } else if (high || low) {
      text[i] = 0xFFFD;
    }
  }
  return text;
}

int Run(const char* path) {
  Database db(path);
  db.Exec("CREATE TABLE IF NOT EXISTS kestrove_demo("
          "id INTEGER PRIMARY KEY, via_kestrove TEXT, via_utf16 TEXT)");
  // Rows left by an earlier run in the same file would collide with the ids inserted below, which
  // start at 0 again.
  db.Exec("DELETE FROM kestrove_demo");

  const std::vector<Sample> samples = Samples();
  sqlite3_stmt* insert =
      db.Prepare("INSERT INTO kestrove_demo(id, via_kestrove, via_utf16) VALUES(?, ?, ?)");
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const std::u16string& text = samples[i].text;
    // A statement that has been stepped must be reset before new values can be bound; on the first
    // pass this does nothing.
    sqlite3_reset(insert);
    sqlite3_bind_int64(insert, 1, static_cast<sqlite3_int64>(i));
    // The shared buffer is overwritten by the next call, so SQLite copies it.
    db.Check(sqlite3_bind_text(insert, 2, VEXLConvert::ToVEXLChar(text), -1, SQLITE_TRANSIENT),
             "bind");
    // The length is in bytes, two for each UTF-16 unit, not in characters.
    db.Check(sqlite3_bind_text16(insert, 3, text.data(), static_cast<int>(text.size() * 2),
                                 SQLITE_TRANSIENT),
             "bind16");
    db.Check(sqlite3_step(insert), "insert");
  }
  sqlite3_finalize(insert);

  std::printf("%-22s %6s %6s  %-22s %-10s %s\n", "script", "UTF-16", "UTF-8",
              "same as SQLite UTF-16", "round trip", "sample");
  std::printf("%-22s %6s %6s  %-22s %-10s %s\n", "", "units", "bytes", "", "", "");

  std::vector<std::string> failures;
  std::vector<std::string> notes;
  sqlite3_stmt* select =
      db.Prepare("SELECT via_kestrove, via_utf16 FROM kestrove_demo WHERE id = ?");
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const Sample& sample = samples[i];
    sqlite3_reset(select);
    sqlite3_bind_int64(select, 1, static_cast<sqlite3_int64>(i));
    if (sqlite3_step(select) != SQLITE_ROW) {
      // Recorded rather than thrown, so the remaining samples are still checked and printed.
      failures.push_back(std::string(sample.script) + ": row not found");
      continue;
    }
    // The text is requested before its size, so that sqlite3_column_bytes reports the UTF-8
    // length. The pointer stays valid until the statement is stepped, reset or finalized, which is
    // why `ours` can still be decoded below.
    const unsigned char* ours = sqlite3_column_text(select, 0);
    const std::string oursBytes = Bytes(ours, sqlite3_column_bytes(select, 0));
    const unsigned char* theirs = sqlite3_column_text(select, 1);
    const std::string theirsBytes = Bytes(theirs, sqlite3_column_bytes(select, 1));

    const std::u16string back = VEXLConvert::FromVEXLChar(reinterpret_cast<const char*>(ours));
    const std::u16string expected = sample.wellFormed ? sample.text : WithReplacement(sample.text);
    const bool roundTrip = back == expected;
    const bool sameBytes = oursBytes == theirsBytes;

    const char* sameColumn = sameBytes ? "yes" : (sample.wellFormed ? "NO" : "no (expected)");
    const char* tripColumn = roundTrip ? (sample.wellFormed ? "unchanged" : "U+FFFD") : "CHANGED";
    std::printf("%-22s %6zu %6zu  %-22s %-10s %s\n", sample.script, sample.text.size(),
                oursBytes.size(), sameColumn, tripColumn, Shown(sample.text, 24).c_str());

    if (!roundTrip) {
      failures.push_back(std::string(sample.script) + ": text did not come back as expected");
    }
    if (sample.wellFormed && !sameBytes) {
      failures.push_back(std::string(sample.script) +
                         ": stored bytes differ from SQLite's own UTF-16 conversion: " +
                         Hex(oursBytes) + " vs " + Hex(theirsBytes));
    }
    if (!sample.wellFormed) {
      // These three bytes are U+FFFD in UTF-8. Their absence means that the unpaired surrogate was
      // not replaced when the text was encoded.
      if (oursBytes.find("\xEF\xBF\xBD") == std::string::npos) {
        failures.push_back(std::string(sample.script) + ": no U+FFFD stored");
      }
      // Notes only explain the difference from SQLite's conversion; they do not affect the exit
      // code.
      notes.push_back(std::string(sample.script) + ": Kestrove stored " + Hex(oursBytes) +
                      " (EF BF BD is U+FFFD); SQLite's UTF-16 interface stored " +
                      Hex(theirsBytes));
    }
  }
  sqlite3_finalize(select);

  std::printf("\n");
  for (const std::string& note : notes) {
    std::printf("%s\n", note.c_str());
  }
  if (!failures.empty()) {
    std::printf("\nUnexpected results:\n");
    for (const std::string& failure : failures) {
      std::printf("  %s\n", failure.c_str());
    }
    return 1;
  }
  std::printf("All %zu texts passed through %s as expected.\n", samples.size(),
              path[0] == ':' ? "an in-memory database" : path);
  return 0;
}

void Usage(std::FILE* out) {
  std::fprintf(out,
               "usage: kestrove_demo [database-file]\n"
               "\n"
               "Passes texts in many scripts into SQLite and back through Kestrove %s\n"
               "and checks what arrives on each side. Without a file the database lives\n"
               "in memory; with one, its table kestrove_demo is emptied and refilled.\n",
               KESTROVE_VERSION_STRING);
}

} // namespace

// Returns 0 on success or after help, 1 for unexpected results or an exception, and 2 for wrong
// usage.
int main(int argc, char** argv) {
  const char* path = ":memory:";
  if (argc == 2) {
    const std::string arg = argv[1];
    if (arg == "--help" || arg == "-h") {
      Usage(stdout);
      return 0;
    }
    // "./-x" names a file that starts with a dash.
    if (arg.size() > 1 && arg[0] == '-') {
      std::fprintf(stderr, "kestrove_demo: unknown option %s\n", argv[1]);
      Usage(stderr);
      return 2;
    }
    path = argv[1];
  } else if (argc > 2) {
    Usage(stderr);
    return 2;
  }
  try {
    return Run(path);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kestrove_demo: %s\n", e.what());
    return 1;
  }
}
