; PORTCULL.COM: hands its command line to cronella-bridge on the host (see bridge.inc).
%define PROGNAME 'PORTCULL'
%include "bridge.inc"
