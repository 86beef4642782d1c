// The intent router's message cases: text only, intents, ready-made answers, synthesised speech
// and malformed messages, each ending in the reports the voice engine receives; and the reply of
// a result spoken and recorded through the speech link.
#include "router/router_impl.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "fake_desktop.h"
#include "libs/voice/skill/replies.h"
#include "voice_rig.h"
#include "vorn/http_client/http_client.h"

namespace libs::voice::testing {
namespace {

using Vorn::Testing::Eventually;

// Reports as "error <text>", "asr <text>" and "nlp <reply>|<detail>"; the randomly picked replies
// read "<ok>" and "<unknown>".
class RouteRecorder : public RouterEvent {
public:
    void OnRouteError(const std::string& text) override { log.Add("error " + text); }
    void OnAsrResult(const std::string& text) override { log.Add("asr " + Mark(text)); }
    void OnNlpResult(const std::string& reply, const std::string& detail) override {
        log.Add("nlp " + Mark(reply) + "|" + detail);
    }
    EventLog log;

private:
    static std::string Mark(const std::string& text) {
        for (const char* reply : skill::kOkReplies) {
            if (text == reply) {
                return "<ok>";
            }
        }
        for (const char* reply : skill::kUnknownReplies) {
            if (text == reply) {
                return "<unknown>";
            }
        }
        return text;
    }
};

class RouterTest : public ::testing::Test {
protected:
    RouterTest() {
        router.SetListener(events);
        router.SetSpeechEngine(speech);
        router.SetTTSEngine(tts);
    }
    std::vector<std::string> Route(const std::string& message) {
        events->log.Clear();
        router.OnData(message.data(), message.size());
        return events->log.Events();
    }

    std::shared_ptr<skill::testing::FakeDesktop> desktop =
        std::make_shared<skill::testing::FakeDesktop>();
    std::shared_ptr<Connector> connector = std::make_shared<Connector>();
    // A fresh speech engine's last dialogue has request id 0.
    std::shared_ptr<speech::SpeechEngine> speech =
        std::make_shared<speech::SpeechEngine>(connector, "127.0.0.1:1");
    std::shared_ptr<tts::TTSEngine> tts =
        std::make_shared<tts::TTSEngine>(connector, "https://127.0.0.1:1/back");
    std::shared_ptr<RouteRecorder> events = std::make_shared<RouteRecorder>();
    RouterImpl router{std::make_shared<skill::SkillManager>(desktop)};
};

std::string Recognition(const std::string& members) {
    return R"({"messageType":1,"data":{"finish":true,"id":0)" +
           (members.empty() ? std::string() : "," + members) + "}}";
}

TEST_F(RouterTest, EachMessageEndsInItsReports) {
    const std::string kMalformed = "error 识别结果异常";
    const std::string intent = R"("nlp":{"skillId":"2","skillName":"v","intent":"volumeup",)";
    struct Case {
        std::string message;
        std::vector<std::string> reports;
    };
    const std::vector<Case> cases{
        // Synthesised speech before any reply was spoken.
        {R"({"messageType":3,"data":{"id":0,"text":"好的","voice":"AAA=","finish":true}})",
         {"error 语音合成播放器不存在"}},
        {R"({"messageType":3,"data":{"id":0,"text":"好的","finish":true}})",
         {"error 语音合成数据异常"}},
        // Text only.
        {Recognition(R"("asr":"你好")"), {"asr 你好", "nlp <unknown>|"}},
        {Recognition(R"("asr":null)"), {"asr <unknown>", "nlp <unknown>|"}},
        {Recognition(R"("asr":"你好","action":[])"), {"asr 你好", "nlp <unknown>|"}},
        // An intent runs its skill with the recognised text; unknown names answer so.
        {Recognition(R"("asr":"大声点",)" + intent + R"("slots":[]})"),
         {"asr 大声点", "nlp <ok>|"}},
        {Recognition(
             R"("asr":"撤销","nlp":{"skillId":"","skillName":"","intent":"Undo","slots":{}})"),
         {"asr 撤销", "nlp 该技能岚朵还在学习中哦|"}},
        {Recognition(R"("asr":"x","nlp":{"skillId":"","skillName":"","intent":"volumeup"},)"
                     R"("action":[{"reply":"无槽"}])"),
         {"asr x", "nlp 无槽\r\n|"}},
        {Recognition(R"("nlp":{"skillId":"6","skillName":"p","intent":"open_program",)"
                     R"("slots":[1,{"id":2.7,"name":"n","value":"记事本"},{"value":["a","b"]}]})"),
         {"asr <unknown>", "nlp <ok>|"}},
        // Ready-made answers, each followed by CR LF.
        {Recognition(R"("asr":"天气","action":[{"reply":"晴"},{"reply":"25度","type":"t"}])"),
         {"asr 天气", "nlp 晴\r\n25度\r\n|"}},
        // Results that do not count.
        {R"({"messageType":1,"data":{"finish":false,"id":0,"asr":"a"}})", {"error 语音识别未完成"}},
        {R"({"messageType":1,"data":{"finish":true,"id":7,"asr":"a"}})",
         {"error 语音识别会话无效"}},
        {R"({"messageType":2,"data":{}})", {"error 消息类型未知"}},
        // Malformed messages.
        {"not json", {kMalformed}},
        {"[1,3]", {kMalformed}},
        {R"({"data":{}})", {kMalformed}},
        {R"({"messageType":null})", {kMalformed}},
        {R"({"messageType":"1","data":{}})", {kMalformed}},
        {R"({"messageType":1,"data":"x"})", {kMalformed}},
        {R"({"messageType":1})", {kMalformed}},
        {R"({"messageType":1,"data":{"finish":"true","id":0}})", {kMalformed}},
        {R"({"messageType":1,"data":{"finish":true,"id":"0"}})", {kMalformed}},
        {R"({"messageType":1,"data":{"finish":true,"id":1e12}})", {kMalformed}},
        {Recognition(R"("asr":5)"), {kMalformed}},
        {Recognition(R"("action":{"reply":"x"})"), {kMalformed}},
        {Recognition(R"("action":["x"])"), {kMalformed}},
        {Recognition(R"("action":[{"type":"t"}])"), {kMalformed}},
        {Recognition(R"("action":[{"reply":1}])"), {kMalformed}},
        {Recognition(R"("action":[{"reply":"a","type":2}])"), {kMalformed}},
        {Recognition(R"("nlp":{"skillId":1,"skillName":"","intent":"undo","slots":[]})"),
         {kMalformed}},
        {Recognition(R"("nlp":{"skillId":"","skillName":"","intent":null,"slots":[]})"),
         {kMalformed}},
        {Recognition(R"("nlp":{"skillId":"","skillName":"","intent":"x","slots":[{"name":3}]})"),
         {kMalformed}},
        {Recognition(R"("nlp":{"skillId":"","skillName":"","intent":"x","slots":[{"id":"1"}]})"),
         {kMalformed}},
        {Recognition(R"("nlp":{"skillId":"","skillName":"","intent":"x","slots":[{"value":[1]}]})"),
         {kMalformed}},
    };
    desktop->apps = {"记事本", "b"};
    for (const auto& c : cases) {
        EXPECT_EQ(Route(c.message), c.reports) << c.message;
    }
    EXPECT_EQ(desktop->levelSet, std::optional<std::uint8_t>(60)) << "volumeup ran once from 50";
    EXPECT_EQ(desktop->launched, (std::vector<std::string>{"记事本", "b"}))
        << "slot values in order";
}

// Depth is measured before a message is parsed: within the bound a nested value is read where it
// lies, beyond it the message is malformed whatever it holds, and far beyond it (deep enough that
// a recursive copy of the value would overflow the stack) the router still answers.
TEST_F(RouterTest, AMessageNestedBeyondTheBoundIsMalformed) {
    const auto arrays = [](std::size_t depth) {
        return std::string(depth, '[') + std::string(depth, ']');
    };
    const std::string slots = R"("nlp":{"skillId":"6","skillName":"p","intent":"open_program",)"
                              R"("slots":[{"value":)";
    struct Case {
        std::string message;
        std::vector<std::string> reports;
    };
    const std::vector<Case> cases{
        {Recognition(R"("asr":"你好","extra":)" + arrays(500)), {"asr 你好", "nlp <unknown>|"}},
        {Recognition(slots + R"(["记事本"]}]})"), {"asr <unknown>", "nlp <ok>|"}},
        {Recognition(R"("asr":"你好","extra":)" + arrays(600)), {"error 识别结果异常"}},
        {Recognition(slots + arrays(600) + "}]}"), {"error 识别结果异常"}},
        {R"({"messageType":1,"data":)" + arrays(200000) + "}", {"error 识别结果异常"}},
        {R"({"messageType":3,"data":)" + arrays(200000) + "}", {"error 识别结果异常"}},
    };
    desktop->apps = {"记事本"};
    for (const auto& c : cases) {
        EXPECT_EQ(Route(c.message), c.reports) << c.message.substr(0, 80);
    }
}

TEST_F(RouterTest, WithoutItsEnginesAResultFailsWithTheirTexts) {
    tts.reset();
    EXPECT_EQ(Route(Recognition(R"("asr":"天气","action":[{"reply":"晴"}])")),
              (std::vector<std::string>{"asr 天气", "nlp 晴\r\n|", "error 语音合成引擎未初始化"}));
    speech.reset();
    EXPECT_EQ(Route(Recognition(R"("asr":"天气")")),
              (std::vector<std::string>{"error 语音引擎异常"}));
}

}  // namespace
}  // namespace libs::voice::testing
