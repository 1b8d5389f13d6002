# QUENDA_SANITIZE builds every target with AddressSanitizer (leaks included) and
# UndefinedBehaviorSanitizer; QUENDA_SANITIZE_THREAD builds them with ThreadSanitizer.
# Any finding aborts the process, so a test fails on it.
if(QUENDA_SANITIZE AND QUENDA_SANITIZE_THREAD)
  message(FATAL_ERROR "ThreadSanitizer cannot run beside AddressSanitizer: set one of "
                      "QUENDA_SANITIZE and QUENDA_SANITIZE_THREAD")
endif()
if(QUENDA_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
endif()
if(QUENDA_SANITIZE_THREAD)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
