// Command lines of the seven tools: banners, usage and help texts, option
// forms and exit statuses, and files the tools cannot read.
#include <cstdlib>

#include <gtest/gtest.h>

#include "tool_test_util.h"

namespace {

struct ToolTexts {
  const char *tool, *title, *usage;
};

const ToolTexts kTools[] = {
    {"kvtdof", "KVT Depth of Field Filter",
     "kvtdof -i<input> -o<output> -d<depth> -r<radius> [-m<mask=20>]\n\n"},
    {"kvtsmooth", "KVT Smoothing Filter",
     "kvtsmooth -i<input> -o<output>\n          [-a<alpha=0.75>] [-c<color=0.75>] "
     "[-z<depth=0.75>]\n\n"},
    {"kvtfilter", "KVT Filter", "kvtfilter -i<input> -o<output>\n\n"},
    {"kvtpick", "KVT Picker", "kvtpick -i<input> -x<xcomp> -y<ycomp>\n\n"},
    {"kvttotga", "KVT to TGA Converter", "kvttotga -i<input> -o<output>\n\n"},
    {"tgatokvt", "TGA to KVT Converter", "tgatokvt -i<input> -o<output>\n\n"},
    {"kvtinfo", "KVT Infoer", "kvtinfo -i<input>\n\n"},
};

std::string UsageOf(const std::string &tool) {
  for (const ToolTexts &t : kTools)
    if (tool == t.tool)
      return t.usage;
  return "";
}

TEST(ToolFrontEnd, BareRunPrintsBannerAndUsageOnStderrOnly) {
  for (const ToolTexts &t : kTools) {
    ToolRun r = RunTool(t.tool, {});
    EXPECT_EQ(r.status, 0) << t.tool;
    EXPECT_EQ(r.err, Intro(t.title) + t.usage) << t.tool;
    EXPECT_EQ(r.out, "") << t.tool;
  }
}

TEST(ToolFrontEnd, MissingRequiredOptionPrintsUsageAndFails) {
  // kvtinfo takes nothing but -i, so it cannot miss it with other options.
  for (const ToolTexts &t : kTools) {
    std::string tool = t.tool;
    if (tool == "kvtinfo")
      continue;
    ToolRun r = RunTool(tool, {tool == "kvtpick" ? "-x1" : "-oout.kvt"});
    EXPECT_EQ(r.status, 1) << tool;
    EXPECT_EQ(r.err, Intro(t.title) + t.usage) << tool;
  }
  ToolRun r = RunTool("kvtsmooth", {"-iin.kvt", "-a0.5"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, Intro("KVT Smoothing Filter") + kTools[1].usage);
  EXPECT_FALSE(Exists("out.kvt"));
}

TEST(ToolFrontEnd, HelpTexts) {
  const std::string dofUsage = kTools[0].usage, smoothUsage = kTools[1].usage,
                    pickUsage = kTools[3].usage;
  struct Case {
    const char *tool, *title;
    std::string help;
  } cases[] = {
      {"kvtdof", "KVT Depth of Field Filter",
       "Usage:\n" + dofUsage +
           "Description:\nCreates a depth of field effect.\n\n"
           "input  = source kvt image (must have a depth channel)\n"
           "output = output kvt image\n"
           "depth  = depth in focus\n"
           "radius = aperture radius\n"
           "mask   = maximum radius of effect, in pixels\n\n"},
      {"kvtsmooth", "KVT Smoothing Filter",
       "Usage:\n" + smoothUsage +
           "Description:\n"
           "Smooths each channel of an image separately.\n"
           "The amount of effect can be supplied by the user.\n"
           "The default value is 0.75 for each channel.\n\n"},
      {"kvtpick", "KVT Picker",
       "Usage:\n" + pickUsage +
           "Description:\n"
           "Picks a point on the input image and returns all the information\n"
           "associated with it.\n\n"},
      {"kvtfilter", "KVT Filter", kTools[2].usage},
      {"kvttotga", "KVT to TGA Converter", kTools[4].usage},
      {"tgatokvt", "TGA to KVT Converter", kTools[5].usage},
      {"kvtinfo", "KVT Info", kTools[6].usage},
  };
  for (const Case &c : cases) {
    ToolRun r = RunTool(c.tool, {"-h"});
    EXPECT_EQ(r.status, 0) << c.tool;
    EXPECT_EQ(r.err, Intro(c.title) + c.help) << c.tool;
  }
  // Help after valid options wins and runs nothing; "+h" works like "-h";
  // what follows the help is not looked at.
  ToolRun r = RunTool("kvtinfo", {"-imissing.kvt", "+h", "-q"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, Intro("KVT Info") + kTools[6].usage);
  // An invalid argument before the help ends the run first.
  r = RunTool("kvtinfo", {"-q", "-h"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, std::string("-q parameter is not valid\n") + kTools[6].usage);
}

// Each refusal is followed by the tool's usage line.
TEST(ToolFrontEnd, InvalidArgumentsAreRefusedBeforeTheBanner) {
  const std::vector<std::vector<std::string>> cases = {
      {"-"},
      {"+"},
      {"i"},
      {""},
      {"ifile"},
      {"-q"},
      {"+z"},
      {"-ifile", "x"},
      // A value-taking option with nothing after it.
      {"-i"},
      {"-ifile", "+x"}};
  for (const auto &args : cases) {
    ToolRun r = RunTool("kvtpick", args);
    EXPECT_EQ(r.status, 1) << args.back();
    EXPECT_EQ(r.err, args.back() + " parameter is not valid\n" + UsageOf("kvtpick")) << args.back();
  }
  for (const ToolTexts &t : kTools) {
    ToolRun r = RunTool(t.tool, {"-q"});
    EXPECT_EQ(r.status, 1) << t.tool;
    EXPECT_EQ(r.err, std::string("-q parameter is not valid\n") + t.usage) << t.tool;
    EXPECT_EQ(r.out, "") << t.tool;
  }
  // Options of other tools are not valid here.
  ToolRun r = RunTool("kvtinfo", {"-ia", "-o", "b"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "-o parameter is not valid\n" + UsageOf("kvtinfo"));
}

// A number option whose text is not wholly a number of its kind is refused
// before the banner, with the reason and the usage, rather than read as 0.
TEST(ToolFrontEnd, NumbersThatAreNotNumbersAreRefused) {
  const struct {
    const char *tool;
    std::vector<std::string> args;
    const char *message;
  } cases[] = {
      {"kvtpick", {"-xabc"}, "-xabc parameter is not valid: \"abc\" is not an integer\n"},
      {"kvtpick", {"-y", "2x"}, "-y 2x parameter is not valid: \"2x\" is not an integer\n"},
      {"kvtpick", {"-x1.5"}, "-x1.5 parameter is not valid: \"1.5\" is not an integer\n"},
      {"kvtpick", {"-y", ""}, "-y  parameter is not valid: \"\" is not an integer\n"},
      {"kvtpick",
       {"-x99999999999999999999"},
       "-x99999999999999999999 parameter is not valid: \"99999999999999999999\" is out of range\n"},
      {"kvtdof", {"-d0.5x"}, "-d0.5x parameter is not valid: \"0.5x\" is not a number\n"},
      {"kvtdof", {"-rinf"}, "-rinf parameter is not valid: \"inf\" is not a finite number\n"},
      {"kvtdof", {"-m", "many"}, "-m many parameter is not valid: \"many\" is not an integer\n"},
      {"kvtsmooth", {"-cnan"}, "-cnan parameter is not valid: \"nan\" is not a finite number\n"},
      {"kvtsmooth", {"-z"}, "-z parameter is not valid\n"},
  };
  for (const auto &c : cases) {
    std::vector<std::string> args = {"-iin.kvt", "-oout.kvt"};
    if (std::string(c.tool) == "kvtpick")
      args.pop_back();
    args.insert(args.end(), c.args.begin(), c.args.end());
    ToolRun r = RunTool(c.tool, args);
    EXPECT_EQ(r.status, 1) << c.message;
    EXPECT_EQ(r.err, c.message + UsageOf(c.tool));
    EXPECT_EQ(r.out, "");
  }
}

TEST(ToolFrontEnd, ValueFormsAndRepeatedOptions) {
  std::string name = Scratch("frontend_values.kvt");
  Image im = MakeImage(3, 2, 0, 1, 0);
  for (long i = 0; i < 6; i++)
    im.pixels[i].alpha = 0.125 * i;
  SaveKvt(name, im);
  const std::string want = "alpha = 0.625\n";  // (2, 1), on stdout
  const std::vector<std::vector<std::string>> forms = {
      {"-i" + name, "-x2", "-y1"},
      {"-i", name, "-x", "2", "-y", "1"},
      {"+i", name, "+x2", "+y", "1"},
      {"-y1", "-x0", "-inone", "-i" + name, "-x2"},
      // A sign and leading zeros are part of a number.
      {"-i" + name, "-x+2", "-y", "01"},
  };
  for (const auto &args : forms) {
    ToolRun r = RunTool("kvtpick", args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, want) << args[0] << " " << args[1];
    EXPECT_EQ(r.err, Intro("KVT Picker")) << args[0] << " " << args[1];
  }
  // Without -x and -y the top-left pixel.
  ToolRun r = RunTool("kvtpick", {"-i" + name});
  EXPECT_EQ(r.out, "alpha = 0\n");
  unlink(name.c_str());
}

TEST(ToolFrontEnd, FileNamesLongerThan255Characters) {
  const std::string top = Scratch("frontend_long");
  std::string dir = top;
  mkdir(dir.c_str(), 0755);
  for (int i = 0; i < 3; i++) {
    dir += "/" + std::string(100, static_cast<char>('a' + i));
    mkdir(dir.c_str(), 0755);
  }
  const std::string in = dir + "/in.kvt", out = dir + "/out.kvt";
  ASSERT_GT(out.size(), 300u);
  Image im = MakeImage(2, 2, 0, 1, 0);
  im.At(1, 1).alpha = 0.5;
  SaveKvt(in, im);
  ToolRun r = RunTool("kvtfilter", {"-i" + in, "-o", out});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FLOAT_EQ(LoadKvt(out).At(0, 0).alpha, 0.125);
  std::system(("rm -r " + top).c_str());
}

TEST(ToolFrontEnd, UnreadableInputsFailWithStatusOne) {
  std::string bogus = Scratch("frontend_bogus.kvt"), out = Scratch("frontend_out"),
              tga = Scratch("frontend_image.tga");
  WriteBytes(bogus, {'P', '6', '\n', '1', ' ', '1', '\n'});
  SaveTga(tga, 1, 1, {1, 2, 3}, {});
  struct Case {
    const char *tool, *title;
    bool hasOutput;
  } cases[] = {{"kvtinfo", "KVT Infoer", false},
               {"kvtpick", "KVT Picker", false},
               {"kvtfilter", "KVT Filter", true},
               {"kvtsmooth", "KVT Smoothing Filter", true},
               {"kvtdof", "KVT Depth of Field Filter", true},
               {"kvttotga", "KVT to TGA Converter", true}};
  for (const Case &c : cases) {
    std::vector<std::string> args = {"-i" + bogus};
    if (c.hasOutput)
      args.push_back("-o" + out);
    // A file that is not a KVT image.
    ToolRun r = RunTool(c.tool, args);
    EXPECT_EQ(r.status, 1) << c.tool;
    EXPECT_EQ(r.err, Intro(c.title) + "unable to load \"" + bogus + "\"\n") << c.tool;
    EXPECT_FALSE(Exists(out)) << c.tool;
    // A TGA file is named as one.
    args[0] = "-i" + tga;
    r = RunTool(c.tool, args);
    EXPECT_EQ(r.status, 1) << c.tool;
    EXPECT_EQ(r.err, Intro(c.title) + "\"" + tga + "\" is a TGA file, not a KVT image\n") << c.tool;
    EXPECT_FALSE(Exists(out)) << c.tool;
    // A file that does not exist: the library reports it and ends the run.
    args[0] = "-imissing_" + std::to_string(getpid());
    r = RunTool(c.tool, args);
    EXPECT_EQ(r.status, 1) << c.tool;
    EXPECT_NE(r.err.find("unable to open \"missing_"), std::string::npos) << c.tool << r.err;
    EXPECT_FALSE(Exists(out)) << c.tool;
  }
  unlink(bogus.c_str());
  unlink(tga.c_str());
}

TEST(ToolFrontEnd, InputThatIsAlsoTheOutputIsRefused) {
  std::string name = Scratch("frontend_same.kvt");
  Image im = MakeImage(2, 2, 1, 0, 1);
  for (Pixel &p : im.pixels)
    p.color = KvVector3(0.5, 0.5, 0.5), p.depth = 2.0;
  SaveKvt(name, im);
  const std::string before = ReadText(name);
  for (const char *tool : {"kvtfilter", "kvtsmooth", "kvtdof", "kvttotga"}) {
    ToolRun r = RunTool(tool, {"-i" + name, "-o./" + name});
    EXPECT_EQ(r.status, 1) << tool;
    EXPECT_NE(r.err.find("\"" + name + "\" cannot be both the input and the output\n"),
              std::string::npos)
        << tool;
    EXPECT_EQ(ReadText(name), before) << tool;
  }
  unlink(name.c_str());
}

}  // namespace
