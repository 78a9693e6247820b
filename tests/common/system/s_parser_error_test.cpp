// Parser error sinks: silence, traced errors, and logged records with their
// positions and line texts.
#include "common/system/s_parser_error.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/system/s_limits.h"
#include "common/system/s_string_parser.h"
#include "support/string_conversions.h"
#include "support/trace_capture.h"

namespace {

using SSystem::SParserErrorInterface;
using SSystem::SParserErrorLogger;
using SSystem::SParserErrorTracer;
using SSystem::SString;
using SSystem::SStringParser;

using ZorvikTest::Text;

// The base class can be created as it stands and used as a sink that drops what it gets: both
// calls leave the trace empty.
TEST(SParserErrorTest, PlainInterfaceIsSilent) {
  ZorvikTest::TraceCapture trace;
  SStringParser parser(u"abc");
  SParserErrorInterface sink;
  sink.OnError(&parser, u"x");
  sink.OnWarning(&parser, u"y");
  EXPECT_TRUE(trace.Texts().empty());
}

// The call goes through a base reference, so the tracer's own OnError has to be reached by virtual
// dispatch. The comparison with the whole list shows three things at once: the error gives exactly
// one trace text, the UTF-16 message comes out as UTF-8, and the warning adds nothing.
TEST(SParserErrorTest, TracerTracesErrorsOnly) {
  ZorvikTest::TraceCapture trace;
  SStringParser parser(u"abc");
  SParserErrorTracer tracer;
  SParserErrorInterface& sink = tracer;
  sink.OnError(&parser, u"タグを閉じる > が見つかりません");
  sink.OnWarning(&parser, u"ignored");
  EXPECT_EQ(trace.Texts(),
            std::vector<std::string>{"parser error: タグを閉じる > が見つかりません\n"});
}

TEST(SParserErrorTest, TracerTakesTheNameOfItsSubclass) {
  // The word before " error: " comes from the virtual GetParserName, so a subclass changes the
  // prefix by overriding that alone.
  struct XmlTracer : SParserErrorTracer {
    const char* GetParserName() const override { return "xml parser"; }
  };
  ZorvikTest::TraceCapture trace;
  XmlTracer tracer;
  // A null parser is accepted here, since the traced text holds only the parser name and the
  // message.
  tracer.OnError(nullptr, u"m");
  EXPECT_EQ(trace.All(), "xml parser error: m\n");
}

TEST(SParserErrorTest, LoggerKeepsRecordsWithPositions) {
  ZorvikTest::TraceCapture trace;
  SStringParser parser(u"l1\r\nl2\nabcdefg\nlast");
  SParserErrorLogger logger;
  // The tag is set before the reports are made, and every record checked below carries it.
  logger.m_nTag = 7;

  struct Report {
    unsigned index;
    bool error;
    int line;
    int column;
    std::u16string lineText;
  };
  const Report reports[] = {
      {11, true, 3, 5, u"abcdefg\n"},
      {4, false, 2, 1, u"l2\n"},  // the first unit of a line is column 1
      {17, true, 4, 3, u"last"},  // the last line has no line end
  };
  for (const Report& r : reports) {
    parser.SetIndex(r.index);
    if (r.error) {
      logger.OnError(&parser, u"不正な文字");
    } else {
      logger.OnWarning(&parser, u"注意");
    }
  }
  ASSERT_EQ(logger.m_arrayErrors.GetLength(), 2u);
  ASSERT_EQ(logger.m_arrayWarnings.GetLength(), 1u);
  // Errors and warnings are kept in separate arrays, each in the order of arrival. This list puts
  // them back in the order of the reports: the second report was the first warning, and the third
  // was the second error.
  const SParserErrorLogger::ErrorRecord* records[] = {
      logger.m_arrayErrors[0], logger.m_arrayWarnings[0], logger.m_arrayErrors[1]};
  for (unsigned i = 0; i < 3; ++i) {
    EXPECT_EQ(records[i]->m_nLine, reports[i].line) << i;
    EXPECT_EQ(records[i]->m_nColumn, reports[i].column) << i;
    EXPECT_EQ(Text(records[i]->m_strLineText), reports[i].lineText) << i;
    EXPECT_EQ(records[i]->m_nTag, 7);
    EXPECT_TRUE(records[i]->m_strSource.IsEmpty());
  }
  EXPECT_EQ(Text(records[0]->m_strMessage), u"不正な文字");
  EXPECT_EQ(Text(records[1]->m_strMessage), u"注意");
  EXPECT_EQ(parser.GetIndex(), 17u);  // reporting leaves the parser where it was
  EXPECT_TRUE(trace.Texts().empty());  // tracing is off by default
}

TEST(SParserErrorTest, LoggerTracesWhenAsked) {
  ZorvikTest::TraceCapture trace;
  SStringParser parser(u"l1\nl2\nabcdefg\n");
  SParserErrorLogger logger;
  logger.m_bTraceErrors = true;
  parser.SetIndex(10);
  logger.OnError(&parser, u"不正な文字");
  logger.OnWarning(&parser, u"注意");
  // A traced error gives two texts: the message, then the position with the line. The line text
  // keeps its own line end and the trace adds another, hence the two newlines. The warning is
  // missing because only m_bTraceErrors is set.
  EXPECT_EQ(trace.Texts(), (std::vector<std::string>{"parser error: 不正な文字\n",
                                                     "(3行 5桁):abcdefg\n\n"}));
  trace.Clear();
  logger.m_bTraceErrors = false;
  logger.m_bTraceWarnings = true;
  logger.OnError(&parser, u"不正な文字");
  logger.OnWarning(&parser, u"注意");
  // A traced warning is one text, without the position line that follows an error.
  EXPECT_EQ(trace.Texts(), std::vector<std::string>{"parser warning: 注意\n"});
  // The two flags govern tracing only: both errors and both warnings are recorded, whichever flag
  // was set when they came.
  EXPECT_EQ(logger.m_arrayErrors.GetLength(), 2u);
  EXPECT_EQ(logger.m_arrayWarnings.GetLength(), 2u);
}

TEST(SParserErrorTest, LoggerKeepsOnlyThePartOfALongLineAroundTheColumn) {
  constexpr unsigned kLong = 100000;
  constexpr unsigned kRoom = SSystem::kMaxParserReportLineUnits;
  std::u16string text = u"short\r\n";
  const unsigned lineStart = static_cast<unsigned>(text.size());
  // The letters repeat every 26 units, so an excerpt that is off by a few units fails the text
  // comparison below even when its length is right.
  for (unsigned i = 0; i < kLong; ++i) {
    text += static_cast<char16_t>(u'a' + i % 26);
  }
  text += u"\r\nend";
  SStringParser parser(text.c_str());
  struct Case {
    unsigned column;        // where the report is made
    int excerptColumn;      // the first column kept
    unsigned excerptUnits;  // units kept (with the line end where reached)
  };
  // The excerpt starts half the room before the column, but no earlier than column 1. Close to the
  // end of the line it slides back, so that the last kRoom units are kept and the two units of
  // "\r\n" come on top. Column kLong + 1 is the '\r' itself.
  const Case cases[] = {
      {1, 1, kRoom},
      {kRoom / 2, 1, kRoom},
      {50000, 50000 - kRoom / 2, kRoom},
      {kLong - 10, kLong - kRoom + 1, kRoom + 2},  // near the end: the room goes before it
      {kLong + 1, kLong - kRoom + 1, kRoom + 2},   // on the line end
  };
  SParserErrorLogger logger;
  for (const Case& c : cases) {
    // Columns count from 1 and indices from 0: with lineStart 7, column 1 is index 7.
    parser.SetIndex(lineStart + c.column - 1);
    logger.OnError(&parser, u"x");
    const SParserErrorLogger::ErrorRecord& record = *logger.m_arrayErrors[logger.m_arrayErrors.GetLength() - 1];
    EXPECT_EQ(record.m_nLine, 2) << c.column;
    EXPECT_EQ(record.m_nColumn, static_cast<int>(c.column));
    EXPECT_EQ(record.m_nLineTextColumn, c.excerptColumn) << c.column;
    EXPECT_EQ(record.m_strLineText.GetLength(), c.excerptUnits) << c.column;
    EXPECT_EQ(Text(record.m_strLineText),
              text.substr(lineStart + c.excerptColumn - 1, c.excerptUnits)) << c.column;
  }
  // Short lines stay whole.
  parser.SetIndex(2);
  logger.OnWarning(&parser, u"y");
  EXPECT_EQ(Text(logger.m_arrayWarnings[0]->m_strLineText), u"short\r\n");
  EXPECT_EQ(logger.m_arrayWarnings[0]->m_nLineTextColumn, 1);
}

TEST(SParserErrorTest, LoggerKeepsABoundedNumberOfReports) {
  ZorvikTest::TraceCapture trace;
  SStringParser parser(u"abc");
  SParserErrorLogger logger;
  logger.m_bTraceWarnings = true;
  const unsigned kept = SSystem::kMaxParserReportsKept;
  // The limit applies to errors and warnings separately: the errors have already filled their
  // array when the warnings start, yet the same number of warnings is still kept. Reports beyond
  // it are only counted, here 100 and 5.
  for (unsigned i = 0; i < kept + 100; ++i) {
    logger.OnError(&parser, u"e");
  }
  for (unsigned i = 0; i < kept + 5; ++i) {
    logger.OnWarning(&parser, u"w");
  }
  EXPECT_EQ(logger.m_arrayErrors.GetLength(), kept);
  EXPECT_EQ(logger.m_nErrorsLeftOut, 100u);
  EXPECT_EQ(logger.m_arrayWarnings.GetLength(), kept);
  EXPECT_EQ(logger.m_nWarningsLeftOut, 5u);
  // Only warnings are traced here, one text each, so the five left out would show up as extra
  // texts.
  EXPECT_EQ(trace.Texts().size(), kept);  // nothing traced beyond what is kept
}

TEST(SParserErrorTest, RunTimeClasses) {
  SParserErrorLogger logger;
  SParserErrorTracer& tracer = logger;
  // The name is that of the object's real class, although the call is made through a reference to
  // its base.
  EXPECT_STREQ(tracer.GetClassName(), "SSystem::SParserErrorLogger");
  EXPECT_TRUE(tracer.IsKindOf(&SParserErrorLogger::m_RuntimeClass));
  EXPECT_TRUE(tracer.IsKindOf(&SParserErrorTracer::m_RuntimeClass));
  EXPECT_TRUE(tracer.IsKindOf(&SParserErrorInterface::m_RuntimeClass));
  EXPECT_FALSE(tracer.IsKindOf(&VKLObject::m_RuntimeClass));
  // The result is compared with a static_cast because a pointer to a base need not have the same
  // address as the object.
  EXPECT_EQ(tracer.DynamicCast(&SParserErrorInterface::m_RuntimeClass),
            static_cast<SParserErrorInterface*>(&logger));
  EXPECT_STREQ(tracer.GetParserName(), "parser");

  SParserErrorTracer plain;
  EXPECT_STREQ(plain.GetClassName(), "SSystem::SParserErrorTracer");
  EXPECT_FALSE(plain.IsKindOf(&SParserErrorLogger::m_RuntimeClass));

  SParserErrorInterface* owned = new SParserErrorLogger;
  owned->OnError(nullptr, u"without a parser");
  // Deleting through the interface pointer is valid only while the interface has a virtual
  // destructor.
  delete owned;
}

}  // namespace
