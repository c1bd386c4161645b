# The layer over the installed hunspell (libhunspell-dev, hunspell-en-us).
target_link_libraries(${target} PRIVATE platform_spell)
