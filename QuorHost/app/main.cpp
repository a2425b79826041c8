#include "QuorHost/app/AppMain.hpp"

int main(int argc, char** argv)
{
    return quorhost::runApp(argc, argv, {});
}
