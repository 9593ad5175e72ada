#: ./run build [x86|x64|native|fuzz] [TARGET...]
#:     Builds into build/x86/bin (the product, and the default) or the folder of another preset.
build "${1:-x86}" "${@:2}"
