# The JSON file configuration parses and prints with nlohmann-json (header only, kept out of the
# public headers).
find_package(nlohmann_json 3 REQUIRED)
target_link_libraries(Vorn PRIVATE nlohmann_json::nlohmann_json)
