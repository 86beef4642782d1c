/*
 * Stands in for the HTTP and websocket server, so that tests can call registered handlers directly
 * without a network. Code under test registers its routes and open callbacks; the test then runs a
 * route with Post or the open callbacks with Connect, and reads pushed messages back with Pushes.
 * Handlers run on the caller's thread, and their reply stays in lastResponse. One client object
 * serves all connections, and its mutex guards the recorded texts only, not the routes or the last
 * reply.
 */
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "vorn/component/http_server.h"

// A local server that keeps the routes and open callbacks registered with it and records what is
// pushed to its one client.
class FakeServer : public Vorn::Http::Server {
public:
    struct Client : Vorn::Http::WebsocketConnection {
        void SendText(const std::string& text) override {
            std::lock_guard<std::mutex> lock(mutex);
            texts.push_back(text);
        }
        std::string GetName() const override { return "fake client"; }
        void Close() override {}
        // Public because Pushes and ClearPushes lock it too, keeping a SendText from another
        // thread from changing texts while they use it.
        std::mutex mutex;
        std::vector<std::string> texts;
    };

    struct Request : Vorn::Http::HttpRequest {
        explicit Request(std::string text) : body(std::move(text)) {}
        const std::string& GetBody() const override { return body; }
        std::string GetHeader(const std::string& name) const override {
            // The name is matched exactly, including case; any other header reads as empty.
            return name == "x-auth-traceid" ? "TRACE" : "";
        }
        const std::string& GetMethod() const override { return method; }
        const std::string& GetPath() const override { return path; }
        std::optional<std::uint32_t> GetPeerUid() const override { return peerUid; }
        // Post leaves path empty, so a handler that asks for the path gets "" and not its route.
        std::string body, method = "POST", path;
        std::optional<std::uint32_t> peerUid;
    };

    struct Response : Vorn::Http::HttpResponse {
        void SetBody(const std::string& text) override { body = text; }
        void SetHeader(const std::string& name, const std::string& value) override {
            headers[name] = value;
        }
        void SetStatus(int value) override { status = value; }
        std::string body;
        std::map<std::string, std::string> headers;
        // Stays 0 when the handler sets no status, which tells that apart from an explicit 200.
        int status = 0;
    };

    void AddHttpHandler(const std::string& path, Vorn::Http::HttpHandler handler,
                        int method) override {
        // Registering a path again replaces its earlier handler and method.
        routes[path] = handler;
        methods[path] = method;
    }
    void AddWebsocketHandler(const std::string& path, Vorn::Http::WebsocketOpenCallback onOpen,
                             Vorn::Http::WebsocketMessageCallback,
                             Vorn::Http::WebsocketCloseCallback, Vorn::Http::WebsocketErrorCallback,
                             Vorn::Http::WebsocketMessageCallback) override {
        // Only the open callback is kept; the message, close and error callbacks are dropped, so a
        // test cannot trigger them here.
        openPaths.push_back(path);
        opens.push_back(onOpen);
    }
    std::vector<std::shared_ptr<Vorn::Http::WebsocketConnection>> GetWebsocketConnections(
        const std::string& path) override {
        // The client is listed for this path even before Connect is called, so pushes are recorded
        // without any open callback having run.
        if (path != "/VellixService") {
            return {};
        }
        return {client};
    }
    unsigned short GetPort() const override { return 0; }

    // Runs the route with the body, sent by the account `peer` (none known when nothing); the
    // reply body parsed (null when the route wrote none).
    nlohmann::json Post(const std::string& path, const std::string& body,
                        std::optional<std::uint32_t> peer = std::nullopt) {
        Request request(body);
        request.peerUid = peer;
        Response response;
        // An unregistered path throws std::out_of_range. The registered method is not compared
        // with the request's, which stays POST.
        routes.at(path)(request, response);
        // Stored before the body is parsed, so status and headers can be read even if the body is
        // not JSON and parse throws.
        lastResponse = response;
        return response.body.empty() ? nlohmann::json() : nlohmann::json::parse(response.body);
    }
    void Connect() {
        for (auto& open : opens) {
            open(client);
        }
    }
    // The data of every push of the topic, in order.
    std::vector<nlohmann::json> Pushes(const std::string& topic) {
        std::lock_guard<std::mutex> lock(client->mutex);
        std::vector<nlohmann::json> found;
        for (const auto& text : client->texts) {
            const auto message = nlohmann::json::parse(text);
            // Each recorded text must be JSON with a "url", and a matching one needs "data";
            // otherwise parse or at throws and the test fails.
            if (message.at("url") == topic) {
                found.push_back(message.at("data"));
            }
        }
        return found;
    }
    void ClearPushes() {
        std::lock_guard<std::mutex> lock(client->mutex);
        // Lets a test look at later pushes alone; routes and callbacks stay registered.
        client->texts.clear();
    }

    std::map<std::string, Vorn::Http::HttpHandler> routes;
    std::map<std::string, int> methods;
    std::vector<std::string> openPaths;
    std::vector<Vorn::Http::WebsocketOpenCallback> opens;
    // Exists from construction on, so Connect and Pushes need no null check.
    std::shared_ptr<Client> client = std::make_shared<Client>();
    Response lastResponse;
};
