/*
 * Posts JSON bodies to the brush and function-key routes through a fake server and checks the
 * reply, the kept settings and the pushes to clients. The fixture's two route objects share one
 * ButtonService and reach the server through a callback, so a change made by a route shows in the
 * functions the tests call directly, and key events on those functions show up as pushes.
 * Initialize comes before the first request, and Connect before the tests that expect pushes.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "button/annotation.h"
#include "button/button_service_parts.h"
#include "button/fake_server.h"
#include "button/function_switcher.h"
#include "vorn/config/ini_file_configuration.h"
#include "vorn/test_support/temp_folder.h"

namespace {

using libs::button::ButtonService;
using libs::button::HotKeyAction;
using nlohmann::json;

// The using-declarations make the base's constructors and Initialize public here, so a test can
// call Initialize itself.
struct TestAnnotation : Annotation {
    using Annotation::Annotation;
    using Annotation::Initialize;
};
struct TestSwitcher : FunctionSwitcher {
    using FunctionSwitcher::FunctionSwitcher;
    using FunctionSwitcher::Initialize;
};

// The ButtonServiceParts base is built before the members, so `parts` and `settings` are ready
// when the service and the routes take them. The server is declared before the route objects and
// so outlives them, as their callbacks hand out its address. GoogleTest builds a new fixture for
// each test, so no setting carries over.
struct RoutesFixture : ::testing::Test, ButtonServiceParts {
    RoutesFixture() {
        annotation.Initialize(*settings);
        switcher.Initialize(*settings);
    }
    FakeServer server;
    std::shared_ptr<ButtonService> buttons = std::make_shared<ButtonService>(parts);
    TestAnnotation annotation{buttons, [this] { return &server; }};
    TestSwitcher switcher{buttons, [this] { return &server; }, settings};
};

// The rows run in order on one brush, so each expects what earlier rows left. A text, a boolean or
// 1.0 is passed over and the reply still succeeds with the brush in force. An integer out of range
// refuses the request: 8 is just past the last colour, and 65539 is 65536 + 3, which would pass as
// colour 3 if cut to 16 bits before the check.
TEST_F(RoutesFixture, SetBrushAnswersTheBrushInForceAndRefusesIndexesWithoutABrush) {
    const struct {
        const char* body;
        const char* code;
        json data;
    } cases[] = {
        {R"({"color":3,"thickness":2})", "000000", {{"currentColor", 3}, {"currentThickness", 2}}},
        {R"({"thickness":1})", "000000", {{"currentColor", 3}, {"currentThickness", 1}}},
        {R"({"color":"5","thickness":true})",
         "000000",
         {{"currentColor", 3}, {"currentThickness", 1}}},
        {R"({"color":1.0})", "000000", {{"currentColor", 3}, {"currentThickness", 1}}},
        {R"({"color":8})", "00000002", nullptr},
        {R"({"color":0,"thickness":3})", "00000002", nullptr},
        {R"({"color":-1})", "00000002", nullptr},
        {R"({"color":65539})", "00000002", nullptr},
        {"[]", "00000001", nullptr},
    };
    for (const auto& test : cases) {
        const json reply = server.Post("/api/v1/setBrush", test.body);
        EXPECT_EQ(reply["code"], test.code) << test.body;
        EXPECT_EQ(reply["data"], test.data) << test.body;
    }
    // Still 3, although one refused row carried the valid colour 0 beside thickness 3: a request
    // with one bad index applies neither value.
    EXPECT_EQ(parts.annotation->GetColor(), 3);
    EXPECT_EQ(settings->GetInt("ANNOTATION.COLOR"), 3);
    EXPECT_TRUE(server.Pushes("/brush").empty()) << "a brush set over the route is not pushed";
    // Text that is not JSON at all leaves the route as an exception, unlike "[]", which parses and
    // gets a reply code.
    EXPECT_ANY_THROW(server.Post("/api/v1/setBrush", "{color"));
}

// Numbers no value can hold are valid JSON that the JSON library will not read; they are answered
// as a body that is not an object, with status 200 like every reply, and change nothing.
TEST_F(RoutesFixture, SetBrushAnswersANumberThatDoesNotFitAsABodyThatIsNoObject) {
    // 5000 digits exceed a 64-bit integer and also the largest double, about 1.8e308, so reading
    // the number as floating point does not help either.
    const std::string digits(5000, '9');
    for (const std::string& body :
         {R"({"color":)" + digits + "}", R"({"thickness":-)" + digits + "}",
          std::string(R"({"color":1,"thickness":1e999999})")}) {
        const json reply = server.Post("/api/v1/setBrush", body);
        EXPECT_EQ(server.lastResponse.status, 200) << body.substr(0, 20);
        EXPECT_EQ(reply,
                  json({{"code", "00000001"}, {"data", nullptr}, {"message", "ilegal param"}}))
            << body.substr(0, 20);
    }
    // Nothing was set before in this test, so 3 and 1 are the starting brush. The last body also
    // held the valid colour 1, which must not have been applied.
    EXPECT_EQ(parts.annotation->GetColor(), 3);
    EXPECT_EQ(parts.annotation->GetThickness(), 1);
    server.Post("/api/v1/setBrush", R"({"color":2})");
    EXPECT_EQ(server.lastResponse.status, 200);
}

// A settings file that keeps every text it is saved with.
struct SaveRecorder : Vorn::IniFileConfiguration {
    using IniFileConfiguration::IniFileConfiguration;
    // The base writes into a local stream first so that the text can be kept before it goes on to
    // the file; one entry in `saves` is one write.
    void WriteStream(std::ostream& out) override {
        std::ostringstream text;
        IniFileConfiguration::WriteStream(text);
        saves.push_back(text.str());
        out << text.str();
    }
    std::vector<std::string> saves;
};

// A process ended between two saves must not leave a brush half changed in the file: the colour
// and the thickness of one request are saved in one write.
TEST(SetBrushSaveTest, TheColourAndTheThicknessAreSavedTogether) {
    Vorn::Testing::TempFolder folder;
    auto store = std::make_shared<SaveRecorder>(folder.Path("settings.ini"), true);
    ButtonServiceParts parts;
    // Swapped in before the service is built from the parts, so the brush is kept in the recording
    // store and not in the in-memory settings.
    parts.parts.annotation = std::make_shared<libs::button::FunctionAnnotation>(store, nullptr);
    FakeServer server;
    TestAnnotation annotation{std::make_shared<ButtonService>(parts.parts),
                              [&] { return &server; }};
    ASSERT_TRUE(annotation.Initialize(*store));

    EXPECT_EQ(server.Post("/api/v1/setBrush", R"({"color":5,"thickness":2})")["code"], "000000");
    server.Post("/api/v1/setBrush", R"({"thickness":0})");
    // Exactly one entry for each request: two separate saves in the first would add an entry with
    // only one of COLOR=5 and BRUSH=2. The second request changes the thickness alone, and the
    // colour is written again unchanged.
    EXPECT_EQ(store->saves, (std::vector<std::string>{"[ANNOTATION]\nBRUSH=2\nCOLOR=5\n",
                                                      "[ANNOTATION]\nBRUSH=0\nCOLOR=5\n"}));
}

// The first brush push comes from Connect, with the brush set before it; the second comes from the
// colour key, which steps from 6 to 7. The toggle key finds no annotation plug-in and raises the
// toast.
TEST_F(RoutesFixture, ClientsAndThePenColourKeyGetTheBrushAndToastsHaveTypeOne) {
    server.Post("/api/v1/setBrush", R"({"color":6,"thickness":1})");
    server.Connect();
    parts.annotation->SetColorChordDelay(std::chrono::milliseconds(0));
    parts.annotation->OnKeyReceived(HotKeyAction::SwitchColor);
    parts.annotation->OnKeyReceived(HotKeyAction::ToggleAnnotation);
    EXPECT_EQ(server.Pushes("/brush"), (std::vector<json>{{{"color", 6}, {"thickness", 1}},
                                                          {{"color", 7}, {"thickness", 1}}}));
    EXPECT_EQ(server.Pushes("/toastMessage"),
              (std::vector<json>{
                  {{"type", 1}, {"message", "未安装批注插件，请重新安装VellixAssistant"}}}));
}

// The rows share one service, so indexAfter carries over from row to row. 2.0 is no integer and
// counts as if the field were missing: success, null data, index kept. 18446744073709551615 is
// 2^64 - 1, which would turn into -1 in a signed type, and is refused like the other bad indexes.
TEST_F(RoutesFixture, SwitchFunctionSelectsOnlyTheCursorOrTheMagnifier) {
    const struct {
        const char* body;
        const char* code;
        json data;
        int indexAfter;
    } cases[] = {
        {R"({"function":1})", "000000", {{"function", 1}}, 1},
        {R"({"function":2.0})", "000000", nullptr, 1},
        {R"({"function":5})", "00000003", nullptr, 1},
        {R"({"function":-1})", "00000003", nullptr, 1},
        {R"({"function":18446744073709551615})", "00000003", nullptr, 1},
        {R"({})", "000000", nullptr, 1},
        {R"({"function":0})", "000000", {{"function", 0}}, 0},
        {"true", "00000002", nullptr, 0},
    };
    for (const auto& test : cases) {
        const json reply = server.Post("/api/v1/switchFunction", test.body);
        EXPECT_EQ(reply["code"], test.code) << test.body;
        EXPECT_EQ(reply["data"], test.data) << test.body;
        EXPECT_EQ(buttons->GetFunctionIndex(), test.indexAfter) << test.body;
    }
}

// The function key's on/off choice is kept and applied each time a client connects; turning it
// off selects the laser cursor again.
TEST_F(RoutesFixture, TheFunctionKeyChoiceIsAppliedWhenAClientConnects) {
    server.Post("/api/v1/switchFunction", R"({"function":1})");
    server.Connect();
    EXPECT_EQ(server.Pushes("/functionKey/entry").back(), (json{{"enable", false}}));
    // No choice was stored yet, so the key counts as off, and connecting moves the selection from
    // 1 back to 0.
    EXPECT_EQ(buttons->GetFunctionIndex(), 0);
    EXPECT_FALSE(parts.cursor->entryEnabled);

    EXPECT_EQ(server.Post("/api/v1/setFunctionKey", R"({"enable":true})"),
              (json{{"code", "000000"}, {"message", ""}, {"data", nullptr}}));
    EXPECT_EQ(server.Pushes("/functionKey/entry").size(), 1u) << "not pushed by the route";
    server.Post("/api/v1/switchFunction", R"({"function":1})");
    server.Connect();
    EXPECT_EQ(server.Pushes("/functionKey/entry").back(), (json{{"enable", true}}));
    EXPECT_EQ(buttons->GetFunctionIndex(), 1);
    EXPECT_TRUE(parts.magnifier->entryEnabled);

    EXPECT_EQ(server.Post("/api/v1/setFunctionKey", "[1]")["code"], "00000001");
    EXPECT_ANY_THROW(server.Post("/api/v1/setFunctionKey", R"({"enable":1})"));
    // Neither the array nor the number 1 given for a boolean changed the stored choice.
    EXPECT_TRUE(settings->GetBool("FUNCTION.KEY_ENTRY"));
}

// One press of the switch key is offered to the cursor and then to the magnifier, so the two
// NextFunction calls make a single switch push, to index 1.
TEST_F(RoutesFixture, FunctionEventsBecomePushes) {
    server.Post("/api/v1/setFunctionKey", R"({"enable":true})");
    server.Connect();
    parts.cursor->OnKeyReceived(HotKeyAction::FunctionOn);
    parts.cursor->OnKeyReceived(HotKeyAction::NextFunction);
    parts.magnifier->OnKeyReceived(HotKeyAction::NextFunction);
    parts.magnifier->OnKeyReceived(HotKeyAction::FunctionOn);
    parts.application->StartProcess("/nonexistent");
    EXPECT_EQ(server.Pushes("/cursor"), (std::vector<json>{{{"show", true}}}));
    EXPECT_EQ(server.Pushes("/functionKey/switch"), (std::vector<json>{{{"index", 1}}}));
    EXPECT_EQ(
        server.Pushes("/functionKey/state"),
        (std::vector<json>{{{"index", 0}, {"state", true}}, {{"index", 1}, {"state", true}}}));
    EXPECT_EQ(server.Pushes("/toastMessage").size(), 2u) << "no magnifier plug-in, no application";
    for (const auto& toast : server.Pushes("/toastMessage")) {
        EXPECT_EQ(toast["type"], 1);
    }

    server.Post("/api/v1/setFunctionKey", R"({"enable":false})");
    server.Connect();
    // Drops what the connections and earlier keys pushed, so the notice can only come from the key
    // press that follows with the function key off.
    server.ClearPushes();
    parts.magnifier->OnKeyReceived(HotKeyAction::NextFunction);
    EXPECT_EQ(server.Pushes("/functionKey/openNotice"), (std::vector<json>{nullptr}));
}

}  // namespace
