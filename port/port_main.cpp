// libnaviport.so: see CMakeLists.txt in this folder.
namespace port {
int PortAbiVersion() { return 1; }
} // namespace port
