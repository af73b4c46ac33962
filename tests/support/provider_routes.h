#pragma once

#include "fake_server.h"

#include <memory>
#include <string>
#include <vector>

namespace fake {

// A fake Xtream Codes provider on a FakeServer: "/player_api.php" with every action the player
// uses, stream paths under /live/, /movie/, /series/ and /timeshift/ (small bytes), and the M3U
// playlist at "/get.php" (account in the query) and "/playlist.m3u" (plain file), the same live
// channels with catch-up of every kind at "/catchup.m3u" (streams under "/ch/"), and the XMLTV
// guide at "/xmltv.php". Answers come
// from a directory of captured answers, from a small generated catalogue, or are set one by one.
// All API actions share one path, so faults per action are set here rather than on the server.
class FakeProvider {
public:
    explicit FakeProvider(std::string username = "demo", std::string password = "demo");
    // Wakes answers that hang, so the server can stop.
    ~FakeProvider();
    FakeProvider(const FakeProvider&) = delete;
    FakeProvider& operator=(const FakeProvider&) = delete;

    // Answers from "<action>.json" files; "auth.json" answers the sign-in (no action).
    void loadDirectory(const std::string& directory);
    // A small catalogue with loosely typed fields (numbers as texts, nulls, "N/A" ratings),
    // series details with seasons "1", "2", "10" in that order, and a guide around the current time.
    void generate(int live, int movies, int series);
    // The answer to one action ("" is the sign-in); replaces an earlier one.
    void setAnswer(const std::string& action, std::string body, int status = 200,
                   std::string contentType = "application/json");
    // The answer of a detail action for one id ("get_series_info", "get_vod_info", "get_short_epg");
    // ids without one fall back to the action's answer.
    void setDetail(const std::string& action, const std::string& id, std::string body);
    // A fault for one action only ("" is the sign-in).
    void setActionFault(const std::string& action, Fault fault);
    void clearActionFaults();
    // The playlist served at "/get.php" and "/playlist.m3u"; without one it is built from the lists
    // (its header names the account's guide in url-tvg).
    void setPlaylist(std::string m3u);
    // The XMLTV guide served gzipped at "/xmltv.php" (account in the query); without one it is built
    // from the live list: every channel with a guide id, half-hour programmes from a day back to two
    // days ahead. Faults go on the server's "/xmltv.php" path.
    void setGuide(std::string xmltv);

    // Requests of the catch-up playlist's channels ("/ch/<id>/..."), path and query, in arrival order.
    std::vector<std::string> channelRequests() const;

    // Short-guide requests ("get_short_epg"): how many are being answered at this moment, the most at
    // once since the start, and the stream ids in the order they arrived.
    int shortEpgInFlight() const;
    int shortEpgPeak() const;
    std::vector<std::string> shortEpgRequests() const;
    // While held, short-guide answers wait; each release lets the oldest waiting ones answer.
    void holdShortEpg(bool on);
    void releaseShortEpg(int count = 1);
    int shortEpgWaiting() const;

    // Registers the routes; the provider must outlive the server's use of them or be kept by it.
    void install(FakeServer& server);

    const std::string& username() const { return _username; }
    const std::string& password() const { return _password; }

private:
    struct State;
    std::string _username;
    std::string _password;
    std::shared_ptr<State> _state;
};

// Installs a provider with the given account; answers from `directory` when given, otherwise a
// generated catalogue of the given size.
std::shared_ptr<FakeProvider> installProvider(FakeServer& server, const std::string& username = "demo",
                                              const std::string& password = "demo",
                                              const std::string& directory = {}, int live = 30,
                                              int movies = 60, int series = 12);

} // namespace fake
