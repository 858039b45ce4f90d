// The loopback web server of the network tests serves the image downloads too.
#include "net/http_server_support.cpp"
