// A file's extended attributes, its ACL among them, read from the file a
// save replaces and given to the new file before it takes the old one's
// place, so that a save keeps them or fails.
#pragma once

#include <string>
#include <vector>

// One extended attribute of a file, as read from it.
struct Attribute {
  std::string name;
  std::string value;
};

// The extended attributes of `path` that this user can read, ACL
// included; a file system without them gives none, and an attribute this
// user may not read, and so could not copy either, is left out. False with
// *err when they cannot be listed or read.
bool read_attributes(const std::string& path, std::vector<Attribute>* attributes, std::string* err);

// Gives the new file `fd` the attributes it does not already have with
// the same value (the system may have labelled it so), and takes away an
// ACL it inherited from its folder when the file had none. False with *err
// naming what the new file could not take, since saving would drop it.
bool give_attributes(int fd, const std::vector<Attribute>& attributes, std::string* err);
