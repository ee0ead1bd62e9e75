; CRONELLA.COM: hands its command line to cronella-bridge on the host (see bridge.inc).
%define PROGNAME 'CRONELLA'
%include "bridge.inc"
