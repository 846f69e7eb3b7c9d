/*
 * Builds the command table for images held on behalf of pages. Three commands make an image, from
 * pixels, encoded bytes or a path, and meet in hand_out, which stores it under the calling
 * document and replies with its id and size. The other two look an image up by that id and the
 * same document. The handlers share ownership of the resource table, so it lives at least as long
 * as they do.
 */
#include "bridge/command_catalog.hpp"
#include "modules/core_module.hpp"
#include "modules/image_decoder.hpp"
#include "modules/resources_module.hpp"

namespace orvalis {

namespace {

nlohmann::json size_json(const ImageResource& image) {
  return {{"width", image.width()}, {"height", image.height()}};
}

// The image's id and size, the reply of every command that makes one.
Result<nlohmann::json> hand_out(ResourceTable& resources, DocumentId document,
                                Result<std::shared_ptr<ImageResource>> image) {
  if (!image) return std::unexpected(image.error());
  // The size is read first because the next line gives the image pointer away.
  nlohmann::json reply = size_json(**image);
  reply["rid"] = resources.add(document, std::move(*image));
  return reply;
}

}  // namespace

std::unique_ptr<Module> make_image_module(std::shared_ptr<ResourceTable> resources) {
  CoreModule::Table table;
  // Arguments are read in turn and the first bad one ends the call. The pixels are moved, not
  // copied, into create, which refuses a length that does not fit the sides: 2 x 2 needs exactly
  // 16 bytes.
  table["new"] = json_command([resources](const Arguments& args, Invocation& call) -> Result<nlohmann::json> {
    auto rgba = args.bytes("rgba");
    if (!rgba) return std::unexpected(rgba.error());
    auto width = args.u32("width");
    if (!width) return std::unexpected(width.error());
    auto height = args.u32("height");
    if (!height) return std::unexpected(height.error());
    return hand_out(*resources, call.document, ImageResource::create(std::move(*rgba), *width, *height));
  });
  // The encoded file's bytes, either as the raw body or as {bytes: [...]}.
  auto from_json = json_command([resources](const Arguments& args, Invocation& call) -> Result<nlohmann::json> {
    auto bytes = args.bytes("bytes");
    if (!bytes) return std::unexpected(bytes.error());
    return hand_out(*resources, call.document, decode_image_bytes(*bytes));
  });
  // This handler takes the call directly because it must look at the payload's type before any
  // arguments are read. A raw body goes straight to the decoder, and anything else is passed to
  // from_json. On the raw path it has to send both the success and the error reply itself.
  table["from_bytes"] = [resources, from_json](Invocation& call) {
    const auto* raw = std::get_if<RawBytes>(&call.payload);
    if (!raw) return from_json(call);
    auto reply = hand_out(*resources, call.document, decode_image_bytes(*raw));
    if (reply)
      call.reply.ok(*reply);
    else
      call.reply.error(reply.error().message);
  };
  table["from_path"] = json_command([resources](const Arguments& args, Invocation& call) -> Result<nlohmann::json> {
    auto path = args.string("path");
    if (!path) return std::unexpected(path.error());
    return hand_out(*resources, call.document, decode_image_file(*path));
  });
  // The pixels as raw bytes (an ArrayBuffer in the page).
  table["rgba"] = reply_command([resources](const Arguments& args, Invocation& call) -> Result<void> {
    auto rid = args.u32("rid");
    if (!rid) return std::unexpected(rid.error());
    auto image = resources->get_as<ImageResource>(call.document, *rid, "an image");
    if (!image) return std::unexpected(image.error());
    call.reply.ok_raw((*image)->rgba());
    return {};
  });
  table["size"] = json_command([resources](const Arguments& args, Invocation& call) -> Result<nlohmann::json> {
    auto rid = args.u32("rid");
    if (!rid) return std::unexpected(rid.error());
    auto image = resources->get_as<ImageResource>(call.document, *rid, "an image");
    if (!image) return std::unexpected(image.error());
    return size_json(**image);
  });
  return std::make_unique<CoreModule>(std::string(module_name(ShellModule::kImage)), std::move(table));
}

}  // namespace orvalis
