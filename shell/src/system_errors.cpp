/*
 * Turns system error numbers into texts for the user. known_text maps a fixed set of errno values
 * to phrases, with some codes sharing one; system_error_text returns that phrase or, for a code
 * outside the set, a generic text carrying the number. The error_code overload sends generic and
 * system category codes through the same table and takes any other category's own message.
 */
#include "shell/system_errors.hpp"

#include <cerrno>
#include <string_view>

namespace shell {

namespace {

std::string_view known_text(int code) {
  switch (code) {
    case EPERM: return "不允许此操作";
    case ENOENT: return "文件或文件夹不存在";
    case EINTR: return "操作被中断";
    case EIO: return "读写设备时出错";
    case ENXIO: case ENODEV: return "设备不存在";
    case EBADF: return "文件已不可用";
    case EAGAIN: return "资源暂时不可用，请稍后重试";
    case ENOMEM: return "内存不足";
    case EACCES: return "没有访问权限";
    case EBUSY: return "设备或资源正忙";
    case EEXIST: return "已有同名的文件或文件夹";
    case EXDEV: return "不能跨文件系统移动";
    case ENOTDIR: return "路径中有一项不是文件夹";
    case EISDIR: return "这是文件夹，不是文件";
    case EINVAL: return "参数无效";
    case ENFILE: case EMFILE: return "打开的文件过多";
    case ETXTBSY: return "文件正被使用";
    case EFBIG: return "文件过大";
    case ENOSPC: return "磁盘空间不足";
    case ESPIPE: return "不能在此定位";
    case EROFS: return "文件系统为只读";
    case EMLINK: return "链接过多";
    case EPIPE: return "连接已断开";
    case ENAMETOOLONG: return "文件名过长";
    case ENOLCK: return "无法加锁";
    case ENOSYS: return "系统不支持此操作";
    case ENOTEMPTY: return "文件夹不为空";
    case ELOOP: return "链接层级过多，或不允许经由链接";
    case ENOTSUP: return "不支持此操作";
    case EADDRINUSE: return "地址已被占用";
    case ENETDOWN: case ENETUNREACH: return "网络不可用";
    case ECONNRESET: return "连接被重置";
    case ETIMEDOUT: return "操作超时";
    case ECONNREFUSED: return "连接被拒绝";
    case ESTALE: return "文件已失效";
    case EDQUOT: return "超出磁盘配额";
    case ECANCELED: return "操作已取消";
    // An empty view marks an unknown code, and system_error_text depends on it, so no case may map
    // to an empty text.
    default: return {};
  }
}

}  // namespace

std::string system_error_text(int code) {
  if (auto text = known_text(code); !text.empty()) return std::string(text);
  // A code missing from the table, 200 for example, gives the generic text with 200 in it.
  return "系统错误（代码 " + std::to_string(code) + "）";
}

std::string system_error_text(const std::error_code& error) {
  const auto& category = error.category();
  // Values from other categories are not errno values, so they are never looked up in the table.
  if (category != std::generic_category() && category != std::system_category()) return error.message();
  return system_error_text(error.value());
}

}  // namespace shell
