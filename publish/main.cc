// publish/main.cc: hands korvel-publish's command line to its driver.
#include "publish/publish_sequence.h"

int main(int argc, char** argv) { return RunPublish(argc, argv); }
