// JuxFileArchiver through scripts: its constants, FileInfo records and the
// checks of `this`.
#include <gtest/gtest.h>

#include <string>

#include "pl_script_support.h"

namespace {

// A machine with the file classes and the archive group.
class PLJuxFileArchiverTest : public PalimorTest::ScriptTest {
 protected:
  void SetUp() override {
    machine = new Palimor::PLVirtualMachine;
    ASSERT_EQ(0, machine->RegisterBuiltinClasses(0x1 | 0x4));
    context = new Palimor::PLContext(machine);
  }
};

TEST_F(PLJuxFileArchiverTest, ConstantsFileInfoAndThisChecks) {
  const Row rows[] = {
      {"result = '' + JuxFileArchiver.attrNormal + ',' + JuxFileArchiver.attrReadOnly + ',' + JuxFileArchiver.attrHidden +"
       "',' + JuxFileArchiver.attrSystem + ',' + JuxFileArchiver.attrDirectory + ',' +"
       "JuxFileArchiver.attrEndOfDirectory + ',' + JuxFileArchiver.attrNextDirectory + ',' +"
       "JuxFileArchiver.attrFileNameUTF8;",
       "0,1,2,4,16,32,64,16777216"},
      {"result = '' + JuxFileArchiver.encodeRaw + ',' + JuxFileArchiver.encodeOXMIR + ',' +"
       "JuxFileArchiver.encodeCrypt32 + ',' + JuxFileArchiver.encodeOXMIRCrypt32;",
       "0,-2147483632,536870912,-1610612720"},
      {"var i = new JuxFileArchiver.FileInfo(); result = '' + i.nBytes + i.nAttribute + i.nEncodeType + '[' +"
       "i.strFilename + ']' + (i.dtFileTime instanceof Date);",
       "000[]true"},
      // Each FileInfo has a Date of its own.
      {"var a = new JuxFileArchiver.FileInfo(); var b = new JuxFileArchiver.FileInfo(); a.dtFileTime.setYear(1999);"
       "result = '' + a.dtFileTime.getYear() + (b.dtFileTime.getYear() != 1999);",
       "1999true"},
      {"var a = new JuxFileArchiver(); result = '' + a.descendFile('x') + a.getCurrentFileInfo() + a.ascendFile() +"
       "a.descendDirectory('d') + a.ascendDirectory() + a.isExisting('x') + a.listFiles('').length();",
       "falsenullfalsefalsefalsefalse0"},
      {"var a = new JuxFileArchiver(); a.close(); a.close(); result = 'closed twice';", "closed twice"},
  };
  RunRows(rows, std::size(rows));
  Palimor::PLObject* other = context->NewString(u"not an archiver");
  for (const char16_t* method : {u"listFiles", u"descendFile", u"close", u"getCurrentFileInfo"}) {
    EXPECT_EQ("raised: this が JuxFileArchiver ではありません",
              CallDirectly(u"JuxFileArchiver", method, other, {context->NewString(u"x")}))
        << PalimorTest::U8(method);
  }
  context->ReleaseObject(other);
}

}  // namespace
