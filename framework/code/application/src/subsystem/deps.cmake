# The logger subsystem starts the program log (framework/linux/logger, over glog); the single-instance
# subsystem holds a named event (framework/linux/named_event). Both are linked in privately.
target_link_libraries(Vorn PRIVATE vorn_linux_logger vorn_linux_named_event)
