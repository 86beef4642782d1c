# The service mode reports to systemd and takes its controls as signals (framework/linux/service_host).
target_link_libraries(Vorn PRIVATE vorn_linux_service_host)
