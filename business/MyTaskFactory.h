// An empty class the modules may hold; the factory itself is TFactory.
#pragma once

class MyTaskFactory {
public:
    MyTaskFactory() = default;
    MyTaskFactory(const MyTaskFactory&) = default;
    MyTaskFactory& operator=(const MyTaskFactory&) = default;
};
