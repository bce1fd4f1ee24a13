#pragma once
// The local service link (namespace io::src):
// - TcpClient / TcpIocpClient: one TCP connection with completion-driven I/O;
// - TcpWebSocketClient: the RFC 6455 client over it;
// - INetClient: JSON envelope, requests, responses, heartbeats, reconnection;
// - WxServer: the program's service on the gateway; LinkHost is what it
//   needs from the main window; LinkService runs it on its own thread.

#include "net/link_host.h"
#include "net/link_service.h"
#include "net/link_settings.h"
#include "net/wx_server.h"
